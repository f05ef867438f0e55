package com.qlmx.jni;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;

import com.qlmx.encryption.md5.MD5Util;
import com.qlmx.test.BuildSettings;
import com.qlmx.test.Bundles;
import com.qlmx.test.ChildJvm;
import java.util.ArrayList;
import java.util.HexFormat;
import java.util.List;
import java.util.Set;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicLong;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.MethodSource;

/** The request signature with the reference MD5Util; how it calls MD5Util is in HostClassCallsTest. */
class SignatureTest {
    record Credentials(String appId, String appKey, String secret) {
        void store() {
            NativeUtils.setAppid(appId);
            NativeUtils.setAppKey(appKey);
            NativeUtils.setKey(secret, null);
        }

        String bundle() {
            return Bundles.of(appId + "#" + appKey + "#" + secret);
        }

        String signature(String timestamp) {
            return MD5Util.stringMD5(appId + appKey + timestamp + MD5Util.hexToString(secret));
        }
    }

    record Case(String name, Credentials credentials, String timestamp) {
        @Override
        public String toString() {
            return name;
        }
    }

    static Stream<Case> cases() {
        return Stream.of(
                new Case("ascii", new Credentials("app-1", "key-1", "01 23 ab CD"), "1700000000000"),
                new Case("secret without spaces", new Credentials("app-1", "key-1", "0123abCD"), "1700000000000"),
                new Case("non-ascii pieces", new Credentials("标识", "ключ", "e4 b8 ad"), "时间\uD83D\uDE00"),
                new Case("nul inside appId", new Credentials("a\u0000b", "k", "00"), "t"),
                new Case("empty timestamp", new Credentials("I", "K", "41"), ""));
    }

    @ParameterizedTest
    @MethodSource("cases")
    void signIsTheDigestOfIdKeyTimestampAndTheSecretsText(Case c) {
        c.credentials().store();
        Credentials s = c.credentials();
        String expected = MD5Util.stringMD5(s.appId() + s.appKey() + c.timestamp() + MD5Util.hexToString(s.secret()));
        assertEquals(expected, NativeUtils.sign(null, c.timestamp()));
    }

    @Test
    void knownAnswerWithAnEmptySecret() {
        new Credentials("a", "b", " ").store();  // a blank secret empties the slot
        assertEquals("900150983cd24fb0d6963f7d28e17f72", NativeUtils.sign(null, "c"));  // MD5 of "abc"
    }

    @Test
    void piecesAreJoinedWithoutSeparator() {
        new Credentials("PQ", "R", "61").store();
        String first = NativeUtils.sign(null, "T");
        new Credentials("P", "QR", "61").store();
        assertEquals(first, NativeUtils.sign(null, "T"));
        assertEquals(MD5Util.stringMD5("PQRTa"), first);
    }

    @Test
    void theSecretCountsOnlyThroughItsText() {
        new Credentials("I", "K", "41 62").store();
        String spaced = NativeUtils.sign(null, "T");
        new Credentials("I", "K", "4162").store();
        assertEquals(spaced, NativeUtils.sign(null, "T"));
        assertEquals(MD5Util.stringMD5("IKTAb"), spaced);
    }

    @Test
    void theFirstArgumentIsIgnored() {
        new Credentials("I", "K", "41").store();
        String expected = NativeUtils.sign(null, "T");
        for (Object ignored : new Object[] {"x", new Object(), 42, new byte[3]}) {
            assertEquals(expected, NativeUtils.sign(ignored, "T"), String.valueOf(ignored));
        }
    }

    @Test
    void nullTimestampGivesNull() {
        new Credentials("I", "K", "41").store();
        assertNull(NativeUtils.sign("x", null));
    }

    @Test
    void aSecretThatHexToStringRejectsReachesTheCallerAsItsException() {
        new Credentials("I", "K", "not hex").store();
        assertThrows(IllegalArgumentException.class, () -> NativeUtils.sign(null, "T"));
    }

    @Test
    void signRacingBuildEncodeKeySignsOneWholeSet() {
        ChildJvm.builder(SignRacingBundles.class)
                .jvmOption("-Dvemo.test.codecKey=" + HexFormat.of().formatHex(BuildSettings.codecKey()))
                .run()
                .assertSucceeded();
    }

    /**
     * Runs in a child JVM: one thread fills the credentials from two bundles in turn while
     * others sign, a fixed number of times each; every signature must be that of one of
     * the two sets, never of appId from one and appKey or appSecret from the other.
     */
    public static final class SignRacingBundles {
        private static final int SIGNERS = 2;
        private static final int SIGNATURES_PER_SIGNER = 25_000;
        private static final String TIMESTAMP = "T";

        public static void main(String[] args) throws InterruptedException {
            // Long values, so that reading the three slots takes a while.
            List<Credentials> sets = List.of(
                    new Credentials("id-A-".repeat(40), "key-A-".repeat(40), "41 41"),
                    new Credentials("id-B-".repeat(40), "key-B-".repeat(40), "42 42"));
            String[] bundles = sets.stream().map(Credentials::bundle).toArray(String[]::new);
            Set<String> wholeSets = Set.of(sets.get(0).signature(TIMESTAMP), sets.get(1).signature(TIMESTAMP));

            fill(bundles[0]);
            AtomicBoolean signing = new AtomicBoolean(true);
            Thread filler = new Thread(() -> {
                for (int i = 0; signing.get(); i++) {
                    fill(bundles[i % 2]);
                }
            });
            AtomicLong mixed = new AtomicLong();
            List<Thread> signers = new ArrayList<>();
            for (int s = 0; s < SIGNERS; s++) {
                signers.add(new Thread(() -> {
                    for (int i = 0; i < SIGNATURES_PER_SIGNER; i++) {
                        if (!wholeSets.contains(NativeUtils.sign(null, TIMESTAMP))) {
                            mixed.incrementAndGet();
                        }
                    }
                }));
            }
            filler.start();
            signers.forEach(Thread::start);
            for (Thread signer : signers) {
                signer.join();
            }
            signing.set(false);
            filler.join();
            if (mixed.get() != 0) {
                throw new AssertionError(mixed.get() + " of " + SIGNERS * SIGNATURES_PER_SIGNER
                        + " signatures were over a mix of two credential sets");
            }
        }

        private static void fill(String bundle) {
            if (!NativeUtils.buildEncodeKey(bundle)) {
                throw new AssertionError("buildEncodeKey refused a bundle");
            }
        }
    }
}
