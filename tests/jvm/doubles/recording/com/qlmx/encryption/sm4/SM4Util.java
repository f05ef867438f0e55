package com.qlmx.encryption.sm4;

import com.qlmx.test.CallLog;

/**
 * Recording double of the host's SM4Util: logs each call in {@link CallLog} and answers
 * with a new array, so that a caller can tell whether it got that very array back.
 */
public final class SM4Util {
    public static byte[] encrypt(byte[] data, byte[] key, byte[] iv) {
        return CallLog.answer("encrypt", new byte[] {1}, data, key, iv);
    }

    public static byte[] decrypt(byte[] data, byte[] key, byte[] iv) {
        return CallLog.answer("decrypt", new byte[] {2}, data, key, iv);
    }

    public static byte[] encryptECB(byte[] data, byte[] key) {
        return CallLog.answer("encryptECB", new byte[] {3}, data, key);
    }

    public static byte[] decryptECB(byte[] data, byte[] key) {
        return CallLog.answer("decryptECB", new byte[] {4}, data, key);
    }

    private SM4Util() {}
}
