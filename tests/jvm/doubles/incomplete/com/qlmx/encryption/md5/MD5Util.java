package com.qlmx.encryption.md5;

import com.qlmx.test.CallLog;

/**
 * A host MD5Util without the stringMD5 that the library looks up (only one with another
 * signature): the library must stop at the failed lookup, after finding hexToString.
 */
public final class MD5Util {
    public static String hexToString(String text) {
        return CallLog.answer("hexToString", "<" + text + ">", text);
    }

    public static String stringMD5(byte[] bytes) {
        return CallLog.answer("stringMD5", "md5", (Object) bytes);
    }

    private MD5Util() {}
}
