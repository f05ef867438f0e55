package com.qlmx.jni;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.qlmx.test.TestPaths;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.HexFormat;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** vemo-tool against the library built with the same keys: what one makes, the other reads. */
class VemoToolTest {
    record Output(int exitCode, String stdout, String stderr) {}

    static Stream<Arguments> credentials() {
        return Stream.of(
                Arguments.of("app-1001", "key-abc", "3C 5A 0E 17 B2 6D 94 F0"),
                Arguments.of("中文标识", " key with spaces ", "s"),
                Arguments.of("a", "b", "a secret long enough to fill several TEA blocks of eight bytes"));
    }

    @ParameterizedTest
    @MethodSource("credentials")
    void bundleFromTheToolIsAcceptedByBuildEncodeKey(String appId, String appKey, String appSecret) {
        String bundle = makeBundle(appId, appKey, appSecret);

        NativeUtils.setKey(null, null);
        assertTrue(NativeUtils.buildEncodeKey(bundle));
        assertEquals(appId, NativeUtils.getAppid());
        assertEquals(appKey, NativeUtils.getAppKey());
        assertTrue(NativeUtils.isKey());

        // The same bytes that EncodeTea makes of the joined credentials.
        byte[] plaintext = (appId + "#" + appKey + "#" + appSecret).getBytes(StandardCharsets.UTF_8);
        assertArrayEquals(NativeUtils.EncodeTea(plaintext), HexFormat.of().parseHex(bundle));
    }

    @Test
    void toolReadsABundleMadeWithEncodeTea() {
        byte[] ciphertext = NativeUtils.EncodeTea("I#K#S#fourth".getBytes(StandardCharsets.UTF_8));
        Output out = run("bundle read --show-secret", HexFormat.of().formatHex(ciphertext));
        assertEquals(0, out.exitCode(), out.stderr());
        assertEquals(List.of("appId: I", "appKey: K", "appSecret: S",
                        "note: 1 further piece(s) follow, which the library ignores"),
                out.stdout().lines().toList());
    }

    @Test
    void bundleThatBuildEncodeKeyRefusesIsAnErrorOfTheTool() {
        // Two pieces only: buildEncodeKey refuses it, and so does the tool.
        String bundle = HexFormat.of().formatHex(NativeUtils.EncodeTea("I#K".getBytes(StandardCharsets.UTF_8)));
        assertFalse(NativeUtils.buildEncodeKey(bundle));
        Output out = run("bundle read", bundle);
        assertEquals(1, out.exitCode());
        assertTrue(out.stderr().contains("not 3"), out.stderr());
    }

    @Test
    void moduleFromTheToolIsLoadedByInit(@TempDir Path dir) throws IOException {
        Path jar = LoaderFixtures.dir().resolve("real-module.jar");
        Path asset = dir.resolve(LoaderFixtures.REAL_ASSET);
        Output out = run("module pack " + jar + " " + asset, "");
        assertEquals(0, out.exitCode(), out.stderr());

        LoaderFixtures.App app = new LoaderFixtures.App(dir.resolve("app"))
                .withAsset(LoaderFixtures.REAL_ASSET, Files.readAllBytes(asset));
        NativeUtils.init(app.context);
        assertEquals("real", app.origin("Origin"));
        assertArrayEquals(Files.readAllBytes(jar), Files.readAllBytes(app.moduleDir().resolve(LoaderFixtures.REAL_FILE)));
    }

    @Test
    void toolUnpacksTheModuleThatInitExtracts(@TempDir Path dir) throws IOException {
        // The build's packed asset has varied bytes in its header and trailer.
        Path asset = LoaderFixtures.packedAsset(LoaderFixtures.PASSPORT_ASSET);
        Path payload = dir.resolve("payload.jar");
        Output out = run("module unpack " + asset + " " + payload, "");
        assertEquals(0, out.exitCode(), out.stderr());

        LoaderFixtures.App app = new LoaderFixtures.App(dir.resolve("app")).withPackedAsset(LoaderFixtures.PASSPORT_ASSET);
        NativeUtils.init(app.context);
        assertArrayEquals(Files.readAllBytes(app.moduleDir().resolve(LoaderFixtures.PASSPORT_FILE)),
                Files.readAllBytes(payload));
    }

    static String makeBundle(String appId, String appKey, String appSecret) {
        Output out = run("bundle make", appId + "\n" + appKey + "\n" + appSecret + "\n");
        assertEquals(0, out.exitCode(), out.stderr());
        return out.stdout().strip();
    }

    /** Runs vemo-tool with the given arguments (split on spaces) and standard input. */
    static Output run(String arguments, String stdin) {
        List<String> command = new ArrayList<>(TestPaths.launcher());
        command.add(System.getProperty("vemo.test.tool"));
        command.addAll(List.of(arguments.split(" ")));
        try {
            Path in = Files.createTempFile("vemo-tool", ".in");
            try {
                Files.writeString(in, stdin, StandardCharsets.UTF_8);
                Process process = new ProcessBuilder(command).redirectInput(in.toFile()).start();
                byte[] stdout = process.getInputStream().readAllBytes();
                byte[] stderr = process.getErrorStream().readAllBytes();
                assertTrue(process.waitFor(60, TimeUnit.SECONDS), "vemo-tool did not finish");
                return new Output(process.exitValue(), new String(stdout, StandardCharsets.UTF_8),
                        new String(stderr, StandardCharsets.UTF_8));
            } finally {
                Files.deleteIfExists(in);
            }
        } catch (IOException e) {
            throw new AssertionError("cannot run vemo-tool", e);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new AssertionError(e);
        }
    }
}
