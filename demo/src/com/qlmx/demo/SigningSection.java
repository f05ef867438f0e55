package com.qlmx.demo;

import static com.qlmx.demo.Demo.show;

import com.qlmx.encryption.md5.MD5Util;
import com.qlmx.jni.NativeUtils;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.HexFormat;

/** A credential bundle, the request signature and the SM4 natives, through the host classes. */
final class SigningSection implements Demo.Section {
    private static final HexFormat HEX = HexFormat.of();

    @Override
    public String title() {
        return "Credential bundle, signature and SM4";
    }

    @Override
    public void run(Path workDir) {
        // A bundle is EncodeTea of appId#appKey#appSecret written as hex. The secret is
        // spaced hex: doencryptLocal uses it as an SM4 key, sign reads it with hexToString.
        String secret = "11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF 00";
        byte[] plaintext = ("demo-app#demo-key#" + secret).getBytes(StandardCharsets.UTF_8);
        String bundle = HEX.formatHex(NativeUtils.EncodeTea(plaintext));
        show("bundle (EncodeTea of id#key#secret, as hex)", bundle.length() + " hex digits");
        show("buildEncodeKey(bundle)", NativeUtils.buildEncodeKey(bundle));
        show("-> getAppid(), getAppKey(), isKey()",
                NativeUtils.getAppid() + ", " + NativeUtils.getAppKey() + ", " + NativeUtils.isKey());
        show("buildEncodeKey(bundle minus one digit)", NativeUtils.buildEncodeKey(bundle.substring(1)));
        show("buildEncodeKey(null)", NativeUtils.buildEncodeKey(null));

        String timestamp = "1700000000000";
        String signature = NativeUtils.sign(null, timestamp);
        show("sign(null, \"" + timestamp + "\")", signature);
        String byHand = MD5Util.stringMD5(NativeUtils.getAppid() + NativeUtils.getAppKey() + timestamp
                + MD5Util.hexToString(secret));
        show("= MD5Util over id+key+timestamp+hexToString", signature.equals(byHand));
        show("sign(null, null)", NativeUtils.sign(null, null));

        byte[] message = "identity card request".getBytes(StandardCharsets.UTF_8);
        byte[] self = NativeUtils.doencryptSelf(true, message);
        show("doencryptSelf(true, message)", HEX.formatHex(self));
        show("doencryptSelf(false, that)", new String(NativeUtils.doencryptSelf(false, self), StandardCharsets.UTF_8));

        byte[] local = NativeUtils.doencryptLocal(true, message);
        show("doencryptLocal(true, message) (key: secret)", HEX.formatHex(local));
        show("doencryptLocal(false, that)", new String(NativeUtils.doencryptLocal(false, local), StandardCharsets.UTF_8));

        byte[] key = HEX.parseHex("0123456789abcdeffedcba9876543210");
        byte[] iv = new byte[16];
        byte[] cbc = NativeUtils.doencrypt(true, message, key, iv);
        show("doencrypt(true, message, key, iv) (CBC)", HEX.formatHex(cbc));
        show("doencrypt(false, that, key, iv)", new String(NativeUtils.doencrypt(false, cbc, key, iv), StandardCharsets.UTF_8));

        NativeUtils.setKey("not hex", null);
        show("doencryptLocal with a secret not spaced hex", NativeUtils.doencryptLocal(true, message));
        try {
            NativeUtils.doencrypt(true, message, new byte[3], iv);
        } catch (IllegalArgumentException e) {
            show("doencrypt with a 3-byte key: SM4Util threw", e.getMessage());
        }
    }
}
