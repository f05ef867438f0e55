package com.qlmx.encryption.sm4;

import com.qlmx.test.CallLog;

/**
 * A host SM4Util whose methods have the library's names but other signatures, so every
 * lookup of the library fails.
 */
public final class SM4Util {
    public static byte[] encrypt(byte[] data, byte[] key) {
        return CallLog.answer("encrypt", new byte[0], data, key);
    }

    public static byte[] decrypt(byte[] data) {
        return CallLog.answer("decrypt", new byte[0], (Object) data);
    }

    public static byte[] encryptECB(byte[] data, byte[] key, byte[] iv) {
        return CallLog.answer("encryptECB", new byte[0], data, key, iv);
    }

    public static String decryptECB(byte[] data, byte[] key) {
        return CallLog.answer("decryptECB", "", data, key);
    }

    private SM4Util() {}
}
