package com.qlmx.demo;

import static com.qlmx.demo.Demo.show;

import com.qlmx.jni.NativeUtils;
import java.io.BufferedReader;
import java.io.File;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.HexFormat;

/**
 * The ciphers: a TEA round trip through EncodeTea/DecodeTea with the built-in codec key,
 * and the SM4 standard's example through the library's C interface. No native of
 * NativeUtils runs the library's own SM4, so that part is a small C program linked
 * against libvemoCpp.so (its path comes in the system property vemo.demo.sm4Example).
 */
final class CiphersSection implements Demo.Section {
    @Override
    public String title() {
        return "Ciphers: TEA codec and SM4";
    }

    @Override
    public void run(Path workDir) throws Exception {
        byte[] plain = "demo-app#demo-key#demo-secret".getBytes(StandardCharsets.UTF_8);
        System.out.println("  (EncodeTea also writes progress lines to standard output through C stdio;");
        System.out.println("   they show up wherever that buffer is flushed: at once on a terminal)");
        System.out.flush();
        byte[] cipher = NativeUtils.EncodeTea(plain);
        show("plaintext (" + plain.length + " bytes)", new String(plain, StandardCharsets.UTF_8));
        show("EncodeTea -> " + cipher.length + " bytes", HexFormat.of().formatHex(cipher));
        byte[] back = NativeUtils.DecodeTea(cipher);
        show("DecodeTea -> text", new String(back, StandardCharsets.UTF_8));
        show("EncodeTea(empty).length", NativeUtils.EncodeTea(new byte[0]).length);
        show("DecodeTea(8 bytes of an empty text)", NativeUtils.DecodeTea(NativeUtils.EncodeTea(new byte[0])));
        show("DecodeTea(7 bytes)", NativeUtils.DecodeTea(new byte[7]));
        show("DecodeTea(null)", NativeUtils.DecodeTea(null));

        String example = System.getProperty("vemo.demo.sm4Example");
        if (example == null || !new File(example).canExecute()) {
            show("SM4 example", "not built (vemo.demo.sm4Example not set)");
            return;
        }
        System.out.println("  SM4, the standard's first example, from a C caller of sm4.h:");
        Process process = new ProcessBuilder(example).redirectErrorStream(true).start();
        try (BufferedReader out = new BufferedReader(
                new InputStreamReader(process.getInputStream(), StandardCharsets.UTF_8))) {
            for (String line; (line = out.readLine()) != null; ) {
                System.out.println("    " + line);
            }
        }
        show("SM4 example exit status", process.waitFor());
    }
}
