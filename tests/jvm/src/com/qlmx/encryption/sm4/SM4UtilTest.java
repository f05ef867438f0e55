package com.qlmx.encryption.sm4;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.util.Arrays;
import java.util.HexFormat;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

class SM4UtilTest {
    // The example of the SM4 standard (GB/T 32907-2016): key and plaintext are the same 16 bytes.
    private static final byte[] KEY = hex("0123456789abcdeffedcba9876543210");
    private static final byte[] BLOCK = hex("0123456789abcdeffedcba9876543210");
    private static final byte[] CIPHER_BLOCK = hex("681edf34d206965e86b3e94f536e4246");
    private static final byte[] IV = hex("000102030405060708090a0b0c0d0e0f");
    private static final byte[] ZERO_IV = new byte[16];

    @Test
    void ecbGivesTheStandardBlockThenAFullPaddingBlock() {
        byte[] cipher = SM4Util.encryptECB(BLOCK, KEY);
        assertEquals(32, cipher.length);
        assertArrayEquals(CIPHER_BLOCK, Arrays.copyOf(cipher, 16));
        byte[] padding = new byte[16];
        Arrays.fill(padding, (byte) 16);
        // The padding block is encrypted on its own, as a one-block ECB run shows.
        assertArrayEquals(Arrays.copyOf(SM4Util.encryptECB(padding, KEY), 16), Arrays.copyOfRange(cipher, 16, 32));
    }

    @Test
    void cbcUnderAZeroChainingValueStartsWithTheStandardBlock() {
        assertArrayEquals(CIPHER_BLOCK, Arrays.copyOf(SM4Util.encrypt(BLOCK, KEY, ZERO_IV), 16));
    }

    @Test
    void cbcChainsBlocksWhileEcbDoesNot() {
        byte[] twice = new byte[32];
        System.arraycopy(BLOCK, 0, twice, 0, 16);
        System.arraycopy(BLOCK, 0, twice, 16, 16);
        byte[] ecb = SM4Util.encryptECB(twice, KEY);
        byte[] cbc = SM4Util.encrypt(twice, KEY, IV);
        assertArrayEquals(Arrays.copyOfRange(ecb, 0, 16), Arrays.copyOfRange(ecb, 16, 32));
        assertNotEquals(Arrays.toString(Arrays.copyOfRange(cbc, 0, 16)), Arrays.toString(Arrays.copyOfRange(cbc, 16, 32)));
    }

    @ParameterizedTest
    @ValueSource(ints = {0, 1, 15, 16, 17, 31, 32, 33, 100})
    void bothModesPadToTheNextWholeBlockAndRoundTrip(int length) {
        byte[] data = new byte[length];
        for (int i = 0; i < length; i++) {
            data[i] = (byte) (i * 37 + 11);
        }
        byte[] ecb = SM4Util.encryptECB(data, KEY);
        byte[] cbc = SM4Util.encrypt(data, KEY, IV);
        assertEquals((length / 16 + 1) * 16, ecb.length);
        assertEquals(ecb.length, cbc.length);
        assertArrayEquals(data, SM4Util.decryptECB(ecb, KEY));
        assertArrayEquals(data, SM4Util.decrypt(cbc, KEY, IV));
    }

    static Stream<Arguments> misuse() {
        byte[] good = SM4Util.encryptECB(BLOCK, KEY);
        byte[] goodCbc = SM4Util.encrypt(BLOCK, KEY, IV);
        byte[] otherKey = hex("00112233445566778899aabbccddeeff");
        return Stream.of(
                Arguments.of("empty key", IllegalArgumentException.class, (Executable) () -> SM4Util.encryptECB(BLOCK, new byte[0])),
                Arguments.of("15-byte key", IllegalArgumentException.class, (Executable) () -> SM4Util.decryptECB(good, new byte[15])),
                Arguments.of("17-byte key", IllegalArgumentException.class, (Executable) () -> SM4Util.encrypt(BLOCK, new byte[17], IV)),
                Arguments.of("short chaining value", IllegalArgumentException.class, (Executable) () -> SM4Util.encrypt(BLOCK, KEY, new byte[8])),
                Arguments.of("empty ciphertext", IllegalArgumentException.class, (Executable) () -> SM4Util.decryptECB(new byte[0], KEY)),
                Arguments.of("partial block", IllegalArgumentException.class, (Executable) () -> SM4Util.decrypt(Arrays.copyOf(goodCbc, 20), KEY, IV)),
                Arguments.of("wrong key spoils the padding", IllegalArgumentException.class, (Executable) () -> SM4Util.decryptECB(good, otherKey)),
                Arguments.of("null data", NullPointerException.class, (Executable) () -> SM4Util.encryptECB(null, KEY)),
                Arguments.of("null key", NullPointerException.class, (Executable) () -> SM4Util.decrypt(goodCbc, null, IV)),
                Arguments.of("null chaining value", NullPointerException.class, (Executable) () -> SM4Util.encrypt(BLOCK, KEY, null)));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("misuse")
    void misuseIsThrown(String name, Class<? extends Throwable> expected, Executable call) {
        assertThrows(expected, call);
    }

    private static byte[] hex(String text) {
        return HexFormat.of().parseHex(text);
    }
}
