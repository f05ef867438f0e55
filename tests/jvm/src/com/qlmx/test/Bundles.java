package com.qlmx.test;

import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.HexFormat;
import org.bouncycastle.crypto.engines.TEAEngine;
import org.bouncycastle.crypto.params.KeyParameter;

/**
 * Credential bundles made independently of the library: Bouncy Castle's TEA (big-endian,
 * one block at a time) under the build's codec key, the last block built by the codec's
 * padding rule, written as compact hex.
 */
public final class Bundles {
    private static final int BLOCK = 8;

    /** The bundle of a plaintext such as {@code "id#key#secret"} (its UTF-8 bytes), in upper-case hex. */
    public static String of(String plaintext) {
        return hex(encrypt(plaintext.getBytes(StandardCharsets.UTF_8)));
    }

    /**
     * The codec's ciphertext: the whole blocks of {@code plaintext}, then a final block of
     * its r remaining bytes, zeros, and the pad count 8 - r in the last byte.
     */
    public static byte[] encrypt(byte[] plaintext) {
        int whole = plaintext.length / BLOCK * BLOCK;
        byte[] blocks = Arrays.copyOf(plaintext, whole + BLOCK);
        blocks[blocks.length - 1] = (byte) (BLOCK - (plaintext.length - whole));
        return encryptBlocks(blocks);
    }

    /** Each 8-byte block of {@code blocks} encrypted on its own, with no padding added. */
    public static byte[] encryptBlocks(byte[] blocks) {
        if (blocks.length % BLOCK != 0) {
            throw new IllegalArgumentException("not whole blocks: " + blocks.length);
        }
        TEAEngine tea = new TEAEngine();
        tea.init(true, new KeyParameter(BuildSettings.codecKey()));
        byte[] out = new byte[blocks.length];
        for (int at = 0; at < blocks.length; at += BLOCK) {
            tea.processBlock(blocks, at, out, at);
        }
        return out;
    }

    /** Compact upper-case hex. */
    public static String hex(byte[] bytes) {
        return HexFormat.of().withUpperCase().formatHex(bytes);
    }

    private Bundles() {}
}
