package com.qlmx.jni;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.qlmx.encryption.md5.MD5Util;
import com.qlmx.test.Bundles;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.stream.Stream;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * buildEncodeKey with bundles made independently of the library (Bouncy Castle's TEA
 * under the build's codec key, see {@link Bundles}).
 */
class CredentialBundleTest {
    private static final String TIMESTAMP = "1700000000";

    /**
     * What a Java host can see of the three slots. appSecret shows only through the
     * signature, so the secrets in these tests are hex text that MD5Util.hexToString reads.
     */
    record Slots(String appId, String appKey, boolean isKey, String signature) {
        static Slots now() {
            return new Slots(NativeUtils.getAppid(), NativeUtils.getAppKey(), NativeUtils.isKey(),
                    NativeUtils.sign(null, TIMESTAMP));
        }

        static Slots holding(String appId, String appKey, String secret) {
            return new Slots(appId, appKey, true,
                    MD5Util.stringMD5(appId + appKey + TIMESTAMP + MD5Util.hexToString(secret)));
        }
    }

    record Accepted(String name, String bundle, Slots expected) {
        @Override
        public String toString() {
            return name;
        }
    }

    record Rejected(String name, String bundle) {
        @Override
        public String toString() {
            return name;
        }
    }

    @BeforeEach
    void storeEarlierValues() {
        NativeUtils.setAppid("earlier-id");
        NativeUtils.setAppKey("earlier-key");
        NativeUtils.setKey("0E 0F", null);
    }

    static Stream<Accepted> accepted() {
        String plain = "app-1#key-1#0A 1B 2C";
        Slots three = Slots.holding("app-1", "key-1", "0A 1B 2C");
        String upper = Bundles.of(plain);
        return Stream.of(
                new Accepted("upper-case hex", upper, three),
                new Accepted("lower-case hex", upper.toLowerCase(), three),
                new Accepted("mixed-case hex", mixCase(upper), three),
                new Accepted("extra # at the ends and between", Bundles.of("#app-1#key-1##0A 1B 2C#"), three),
                new Accepted("a fourth piece is ignored", Bundles.of(plain + "#fourth#fifth"), three),
                new Accepted("a single-space piece is kept", Bundles.of("app-1# #0a"), Slots.holding("app-1", " ", "0a")),
                new Accepted("non-ascii pieces", Bundles.of("标识#ключ#ab cd"), Slots.holding("标识", "ключ", "ab cd")),
                new Accepted("whole blocks gain a padding block", Bundles.of("ab#cd#ef"), Slots.holding("ab", "cd", "ef")),
                new Accepted("long pieces", Bundles.of("i".repeat(300) + "#" + "k".repeat(301) + "#" + "01".repeat(150)),
                        Slots.holding("i".repeat(300), "k".repeat(301), "01".repeat(150))));
    }

    @ParameterizedTest
    @MethodSource("accepted")
    void aBundleFillsTheThreeSlots(Accepted c) {
        assertTrue(NativeUtils.buildEncodeKey(c.bundle()));
        assertEquals(c.expected(), Slots.now());
    }

    static Stream<Rejected> rejected() {
        String good = Bundles.of("app-1#key-1#0A 1B 2C");
        return Stream.of(
                new Rejected("null", null),
                new Rejected("empty text", ""),
                new Rejected("odd number of digits", good.substring(1)),
                new Rejected("a partial block", good + "00112233"),
                new Rejected("pad count 8 of one block leaves nothing", Bundles.hex(Bundles.encryptBlocks(block(8)))),
                new Rejected("pad count beyond the length", Bundles.hex(Bundles.encryptBlocks(block(9)))),
                new Rejected("pad count 0x80 read unsigned", Bundles.hex(Bundles.encryptBlocks(twoBlocks(0x80)))),
                new Rejected("pad count 0xFF read unsigned", Bundles.hex(Bundles.encryptBlocks(twoBlocks(0xFF)))),
                new Rejected("empty plaintext", Bundles.of("")),
                new Rejected("only #", Bundles.of("#")),
                new Rejected("one piece", Bundles.of("app-1")),
                new Rejected("two pieces", Bundles.of("app-1#key-1")),
                new Rejected("two pieces among many #", Bundles.of("##app-1###key-1##")));
    }

    @ParameterizedTest
    @MethodSource("rejected")
    void aRejectedBundleChangesNoSlot(Rejected c) {
        Slots before = Slots.now();
        assertFalse(NativeUtils.buildEncodeKey(c.bundle()));
        assertEquals(before, Slots.now());
    }

    @Test
    void theBuiltInSm4KeyIsNotTouched() {
        byte[] data = {1, 2, 3};
        byte[] before = NativeUtils.doencryptSelf(true, data);
        assertTrue(NativeUtils.buildEncodeKey(Bundles.of("a#b#0102030405060708090a0b0c0d0e0f10")));
        assertArrayEquals(before, NativeUtils.doencryptSelf(true, data));
    }

    @Test
    void singleSettersReplaceWhatABundleStored() {
        assertTrue(NativeUtils.buildEncodeKey(Bundles.of("app-1#key-1#0A")));
        NativeUtils.setAppid("later-id");
        NativeUtils.setKey("0B", null);
        assertEquals(Slots.holding("later-id", "key-1", "0B"), Slots.now());
    }

    @Test
    void encodeTeaOfThePlaintextIsABundle() {
        byte[] ciphertext = NativeUtils.EncodeTea("app-2#key-2#0C".getBytes(StandardCharsets.UTF_8));
        assertArrayEquals(Bundles.encrypt("app-2#key-2#0C".getBytes(StandardCharsets.UTF_8)), ciphertext);
        assertTrue(NativeUtils.buildEncodeKey(Bundles.hex(ciphertext)));
        assertEquals(Slots.holding("app-2", "key-2", "0C"), Slots.now());
    }

    /** One block of seven zero bytes and the given last byte. */
    private static byte[] block(int last) {
        byte[] block = new byte[8];
        block[7] = (byte) last;
        return block;
    }

    /** Two blocks of plaintext bytes, the last one {@code last}. */
    private static byte[] twoBlocks(int last) {
        byte[] blocks = "app-1#key-1#0A 1".getBytes(StandardCharsets.US_ASCII);
        blocks = Arrays.copyOf(blocks, 16);
        blocks[15] = (byte) last;
        return blocks;
    }

    private static String mixCase(String hex) {
        StringBuilder mixed = new StringBuilder(hex);
        for (int i = 0; i < mixed.length(); i += 2) {
            mixed.setCharAt(i, Character.toLowerCase(mixed.charAt(i)));
        }
        return mixed.toString();
    }
}
