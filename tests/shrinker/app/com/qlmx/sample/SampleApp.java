package com.qlmx.sample;

import android.content.Context;
import android.content.DesktopContext;
import android.content.res.DesktopAssets;
import com.qlmx.jni.NativeUtils;
import dalvik.system.PathClassLoader;
import java.io.File;
import java.util.Arrays;

/**
 * A small app that uses the SDK as an app does, through NativeUtils only, for the shrinker
 * test: after ProGuard has shrunk and renamed it with the SDK, each use must still work.
 * Prints one line per use, "NAME: ok" or "NAME: failed: WHAT", and exits 1 if any failed.
 *
 * <p>Arguments: the expected signature of appId "id", appKey "key", timestamp "1700000000"
 * and appSecret "41 42"; a directory for the app's data; the assets directory holding
 * real_encode.qlmx; the jar of the app's own classes, which the module overrides.
 */
public final class SampleApp {
    private interface Use {
        String run() throws Exception;
    }

    private static int failures;

    public static void main(String[] args) {
        String expectedSignature = args[0];
        File dataDir = new File(args[1]);
        String assetsDir = args[2];
        String appJar = args[3];

        check("sign", () -> {
            NativeUtils.setAppid("id");
            NativeUtils.setAppKey("key");
            NativeUtils.setKey("41 42", null);
            String signature = NativeUtils.sign(null, "1700000000");
            return expectedSignature.equals(signature) ? null : "signature " + signature;
        });
        check("sm4", () -> {
            // The standard's key and first block: with a zero chaining value the first
            // ciphertext block is the standard's.
            byte[] key = hex("0123456789abcdeffedcba9876543210");
            byte[] data = hex("0123456789abcdeffedcba9876543210");
            byte[] iv = new byte[16];
            byte[] encrypted = NativeUtils.doencrypt(true, data, key, iv);
            if (!Arrays.equals(hex("681edf34d206965e86b3e94f536e4246"), Arrays.copyOf(encrypted, 16))) {
                return "wrong ciphertext";
            }
            byte[] selfEncrypted = NativeUtils.doencryptSelf(true, data);
            boolean roundTrips = Arrays.equals(data, NativeUtils.doencrypt(false, encrypted, key, iv))
                    && Arrays.equals(data, NativeUtils.doencryptSelf(false, selfEncrypted));
            return roundTrips ? null : "no round trip";
        });
        check("init3", () -> {
            PathClassLoader appLoader = new PathClassLoader(appJar, null);
            Context context = new DesktopContext(dataDir, DesktopAssets.open(assetsDir), appLoader, "base.apk");
            NativeUtils.init3(context);
            Object origin = Class.forName("com.qlmx.fixture.Origin", true, appLoader).getMethod("origin").invoke(null);
            return "real".equals(origin) ? null : "Origin is the " + origin + " one";
        });
        System.exit(failures == 0 ? 0 : 1);
    }

    private static void check(String name, Use use) {
        String problem;
        try {
            problem = use.run();
        } catch (Throwable e) {
            problem = e.toString();
        }
        if (problem == null) {
            System.out.println(name + ": ok");
        } else {
            failures++;
            System.out.println(name + ": failed: " + problem);
        }
    }

    private static byte[] hex(String digits) {
        byte[] bytes = new byte[digits.length() / 2];
        for (int i = 0; i < bytes.length; i++) {
            bytes[i] = (byte) Integer.parseInt(digits.substring(2 * i, 2 * i + 2), 16);
        }
        return bytes;
    }
}
