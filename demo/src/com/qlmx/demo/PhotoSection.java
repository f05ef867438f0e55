package com.qlmx.demo;

import static com.qlmx.demo.Demo.show;

import com.qlmx.jni.NativeUtils;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.MessageDigest;

/**
 * The photo bridge: a card photo (WLT) to a BMP through the decoder library
 * libwlt2bmps.so, which sits beside libvemoCpp.so (on the desktop, the stand-in decoder).
 */
final class PhotoSection implements Demo.Section {
    private static final int WLT_SIZE = 1024;
    private static final int BMP_SIZE = 38862;

    @Override
    public String title() {
        return "Photo bridge";
    }

    @Override
    public void run(Path workDir) throws Exception {
        byte[] wlt = sampleWlt();
        byte[] bmp = new byte[BMP_SIZE];
        int status = NativeUtils.wltToBmp(wlt, bmp);
        show("wltToBmp(1,024-byte sample, 38,862-byte buffer)", "status " + status);
        if (bmp[0] == 'B' && bmp[1] == 'M') {
            Files.createDirectories(workDir);
            Path file = workDir.resolve("photo.bmp");
            Files.write(file, bmp);
            show("BMP (102 x 126, 24-bit) written to", file);
        } else {
            show("no image came back", status == 5 ? "libwlt2bmps.so or its unpack is missing" : "");
        }
        show("wltToBmp(sample, 100-byte buffer)", "status " + NativeUtils.wltToBmp(wlt, new byte[100]));
    }

    /** 1,024 bytes of made-up WLT data: SHA-256 of a counter and a text, chained. */
    private static byte[] sampleWlt() throws Exception {
        MessageDigest sha = MessageDigest.getInstance("SHA-256");
        byte[] wlt = new byte[WLT_SIZE];
        for (int block = 0; block * 32 < WLT_SIZE; block++) {
            byte[] digest = sha.digest(("demo card photo " + block).getBytes(StandardCharsets.UTF_8));
            System.arraycopy(digest, 0, wlt, block * 32, 32);
        }
        return wlt;
    }
}
