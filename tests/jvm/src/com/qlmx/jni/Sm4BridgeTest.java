package com.qlmx.jni;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;

import com.qlmx.encryption.sm4.SM4Util;
import com.qlmx.test.BuildSettings;
import java.util.HexFormat;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/** The SM4 natives with the reference SM4Util; how they call it is in HostClassCallsTest. */
class Sm4BridgeTest {
    private static final String SECRET_TEXT = "00 11 22 33 44 55 66 77 88 99 aa bb cc dd ee ff";
    private static final byte[] SECRET = HexFormat.of().parseHex("00112233445566778899aabbccddeeff");
    private static final byte[] KEY = HexFormat.of().parseHex("0123456789abcdeffedcba9876543210");
    private static final byte[] IV = HexFormat.of().parseHex("f0e0d0c0b0a090807060504030201000");

    private static byte[] data(int length) {
        byte[] data = new byte[length];
        for (int i = 0; i < length; i++) {
            data[i] = (byte) (i * 29 + 3);
        }
        return data;
    }

    @ParameterizedTest
    @ValueSource(ints = {0, 1, 15, 16, 17, 64})
    void selfRoundTripsUnderTheBuiltInKey(int length) {
        byte[] plain = data(length);
        byte[] cipher = NativeUtils.doencryptSelf(true, plain);
        assertArrayEquals(SM4Util.encryptECB(plain, BuildSettings.sm4Key()), cipher);
        assertArrayEquals(plain, NativeUtils.doencryptSelf(false, cipher));
    }

    @ParameterizedTest
    @ValueSource(strings = {SECRET_TEXT, "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF"})
    void localUsesTheStoredSecretAsSpacedHex(String secretText) {
        NativeUtils.setKey(secretText, null);
        byte[] plain = data(20);
        byte[] cipher = NativeUtils.doencryptLocal(true, plain);
        assertArrayEquals(SM4Util.encryptECB(plain, SECRET), cipher);
        assertArrayEquals(plain, NativeUtils.doencryptLocal(false, cipher));
    }

    @Test
    void doencryptIsCbcWithTheCallersKeyAndChainingValue() {
        byte[] plain = data(40);
        byte[] cipher = NativeUtils.doencrypt(true, plain, KEY, IV);
        assertArrayEquals(SM4Util.encrypt(plain, KEY, IV), cipher);
        assertArrayEquals(plain, NativeUtils.doencrypt(false, cipher, KEY, IV));
    }

    @Test
    void withoutASecretSm4UtilRefusesTheEmptyKeyAndTheCallerSeesWhy() {
        NativeUtils.setKey(" ", null);
        assertThrows(IllegalArgumentException.class, () -> NativeUtils.doencryptLocal(true, data(4)));
    }

    @Test
    void sm4UtilsExceptionsReachTheCaller() {
        assertThrows(IllegalArgumentException.class, () -> NativeUtils.doencrypt(true, data(4), new byte[3], IV));
        assertThrows(NullPointerException.class, () -> NativeUtils.doencryptSelf(true, null));
        assertThrows(IllegalArgumentException.class, () -> NativeUtils.doencryptSelf(false, data(15)));
    }

    @Test
    void aSecretThatIsNotSpacedHexGivesNull() {
        NativeUtils.setKey("00 11  22", null);
        assertNull(NativeUtils.doencryptLocal(true, data(4)));
    }
}
