package com.qlmx.encryption.sm4;

import org.bouncycastle.crypto.BlockCipher;
import org.bouncycastle.crypto.InvalidCipherTextException;
import org.bouncycastle.crypto.engines.SM4Engine;
import org.bouncycastle.crypto.modes.CBCBlockCipher;
import org.bouncycastle.crypto.paddings.PKCS7Padding;
import org.bouncycastle.crypto.paddings.PaddedBufferedBlockCipher;
import org.bouncycastle.crypto.params.KeyParameter;
import org.bouncycastle.crypto.params.ParametersWithIV;

/**
 * SM4 (128-bit block, 128-bit key) for {@code libvemoCpp}'s SM4 bridge
 * ({@code NativeUtils.doencrypt}, {@code doencryptSelf}, {@code doencryptLocal}), on
 * Bouncy Castle's SM4 engine. The library finds this class by name, so its package, name
 * and the four static signatures below must stay as they are.
 *
 * <p>Every method pads with PKCS#7: encryption always adds 1 to 16 bytes, so its result
 * is the data's length rounded up to the next multiple of 16 (an empty array gives 16
 * bytes); decryption checks and removes that padding. The arrays passed in are read and
 * never changed; each call returns a new array.
 *
 * <p>Failures are thrown, never returned: {@link NullPointerException} for a null array,
 * {@link IllegalArgumentException} for a key or chaining value that is not 16 bytes, or
 * for ciphertext that is not a whole number of blocks or whose padding is wrong (which is
 * also what a wrong key usually gives).
 */
public final class SM4Util {
    private static final int BLOCK_SIZE = 16;

    private SM4Util() {}

    /**
     * CBC encryption.
     *
     * @param data the plaintext, any length
     * @param key the 16-byte SM4 key
     * @param iv the 16-byte initial chaining value
     * @return the ciphertext
     */
    public static byte[] encrypt(byte[] data, byte[] key, byte[] iv) {
        return run(true, cbc(), data, key, checkIv(iv));
    }

    /**
     * CBC decryption: the inverse of {@link #encrypt} under the same key and chaining value.
     *
     * @param data the ciphertext, a non-zero multiple of 16 bytes
     * @param key the 16-byte SM4 key
     * @param iv the 16-byte initial chaining value
     * @return the plaintext
     */
    public static byte[] decrypt(byte[] data, byte[] key, byte[] iv) {
        return run(false, cbc(), data, key, checkIv(iv));
    }

    /**
     * ECB encryption: each 16-byte block on its own, no chaining value.
     *
     * @param data the plaintext, any length
     * @param key the 16-byte SM4 key
     * @return the ciphertext
     */
    public static byte[] encryptECB(byte[] data, byte[] key) {
        return run(true, new SM4Engine(), data, key, null);
    }

    /**
     * ECB decryption: the inverse of {@link #encryptECB} under the same key.
     *
     * @param data the ciphertext, a non-zero multiple of 16 bytes
     * @param key the 16-byte SM4 key
     * @return the plaintext
     */
    public static byte[] decryptECB(byte[] data, byte[] key) {
        return run(false, new SM4Engine(), data, key, null);
    }

    private static BlockCipher cbc() {
        return CBCBlockCipher.newInstance(new SM4Engine());
    }

    private static byte[] checkIv(byte[] iv) {
        if (iv.length != BLOCK_SIZE) {
            throw new IllegalArgumentException("SM4 needs a 16-byte chaining value, got " + iv.length);
        }
        return iv;
    }

    private static byte[] run(boolean encrypt, BlockCipher mode, byte[] data, byte[] key, byte[] iv) {
        if (key.length != BLOCK_SIZE) {
            throw new IllegalArgumentException("SM4 needs a 16-byte key, got " + key.length);
        }
        if (!encrypt && (data.length == 0 || data.length % BLOCK_SIZE != 0)) {
            throw new IllegalArgumentException("SM4 ciphertext must be a non-zero multiple of 16 bytes, got " + data.length);
        }
        KeyParameter keyParameter = new KeyParameter(key);
        PaddedBufferedBlockCipher cipher = new PaddedBufferedBlockCipher(mode, new PKCS7Padding());
        cipher.init(encrypt, iv == null ? keyParameter : new ParametersWithIV(keyParameter, iv));
        byte[] out = new byte[cipher.getOutputSize(data.length)];
        int length = cipher.processBytes(data, 0, data.length, out, 0);
        try {
            length += cipher.doFinal(out, length);
        } catch (InvalidCipherTextException e) {
            throw new IllegalArgumentException("SM4 ciphertext has bad padding", e);
        }
        if (length == out.length) {
            return out;
        }
        byte[] exact = new byte[length];
        System.arraycopy(out, 0, exact, 0, length);
        return exact;
    }
}
