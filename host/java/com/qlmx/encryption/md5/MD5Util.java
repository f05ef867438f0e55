package com.qlmx.encryption.md5;

import java.nio.charset.StandardCharsets;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;

/**
 * Digest helpers that {@code libvemoCpp} calls to sign requests
 * ({@code NativeUtils.sign}). The library finds this class by name, so its package, name
 * and the two static signatures below must stay as they are.
 */
public final class MD5Util {
    private static final char[] HEX_DIGITS = "0123456789abcdef".toCharArray();

    private MD5Util() {}

    /**
     * The MD5 digest of the text's UTF-8 bytes as 32 lower-case hex digits.
     *
     * @throws NullPointerException for a null text
     */
    public static String stringMD5(String text) {
        MessageDigest md5;
        try {
            md5 = MessageDigest.getInstance("MD5");
        } catch (NoSuchAlgorithmException e) {
            // Every Java platform is required to provide MD5.
            throw new IllegalStateException("MD5 is not available", e);
        }
        byte[] digest = md5.digest(text.getBytes(StandardCharsets.UTF_8));
        char[] hex = new char[digest.length * 2];
        for (int i = 0; i < digest.length; i++) {
            hex[2 * i] = HEX_DIGITS[(digest[i] >> 4) & 0x0F];
            hex[2 * i + 1] = HEX_DIGITS[digest[i] & 0x0F];
        }
        return new String(hex);
    }

    /**
     * The text whose characters have, as their codes, the bytes that the hex digits of
     * {@code hex} encode: spaces are skipped, the remaining digits (either case) are read
     * in pairs, high digit first, and each pair gives one character from U+0000 to U+00FF.
     * So {@code "41 62"}, {@code "4162"} and {@code "4 16 2"} all give {@code "Ab"}, and
     * an empty text gives an empty text.
     *
     * @throws IllegalArgumentException when a character other than a space is not a hex
     *     digit, or the number of digits is odd
     * @throws NullPointerException for a null text
     */
    public static String hexToString(String hex) {
        StringBuilder text = new StringBuilder(hex.length() / 2);
        int high = -1;
        for (int i = 0; i < hex.length(); i++) {
            char c = hex.charAt(i);
            if (c == ' ') {
                continue;
            }
            int value = hexValue(c);
            if (value < 0) {
                throw new IllegalArgumentException("not a hex digit at index " + i);
            }
            if (high < 0) {
                high = value;
            } else {
                text.append((char) ((high << 4) | value));
                high = -1;
            }
        }
        if (high >= 0) {
            throw new IllegalArgumentException("odd number of hex digits");
        }
        return text.toString();
    }

    /** 0-15 for an ASCII hex digit of either case, -1 for anything else. */
    private static int hexValue(char c) {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    }
}
