package com.qlmx.encryption.md5;

import com.qlmx.test.CallLog;

/**
 * Recording double of the host's MD5Util: logs each call in {@link CallLog} and answers
 * with a text that shows its argument, {@code <arg>} and {@code md5(arg)}.
 */
public final class MD5Util {
    public static String hexToString(String text) {
        return CallLog.answer("hexToString", "<" + text + ">", text);
    }

    public static String stringMD5(String text) {
        return CallLog.answer("stringMD5", "md5(" + text + ")", text);
    }

    private MD5Util() {}
}
