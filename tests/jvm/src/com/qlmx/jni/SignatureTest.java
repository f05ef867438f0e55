package com.qlmx.jni;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;

import com.qlmx.encryption.md5.MD5Util;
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
}
