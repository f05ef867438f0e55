package com.qlmx.test;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.TimeUnit;
import java.util.regex.Pattern;

/**
 * Runs a main class in a fresh JVM under -Xcheck:jni (and under the ART JNI agent when
 * this JVM runs under it, see {@link JniText}), for behaviour that needs a new
 * process: the state right after the library loads, what goes to standard output or the
 * log, a different library path or class path.
 *
 * <pre>
 *   ChildJvm.Result r = ChildJvm.builder(StateAfterLoad.class).run();
 *   r.assertSucceeded();
 * </pre>
 */
public final class ChildJvm {
    private static final Pattern JNI_WARNING =
            Pattern.compile(System.getProperty("vemo.test.jniWarnings", "WARNING in native method"));

    /** The output of a finished child. */
    public record Result(int exitCode, String stdout, String stderr) {
        /** Exit code 0 and no -Xcheck:jni warning in either stream. */
        public Result assertSucceeded() {
            assertEquals(0, exitCode, () -> "child JVM failed\nstdout:\n" + stdout + "\nstderr:\n" + stderr);
            return assertNoJniWarnings();
        }

        public Result assertNoJniWarnings() {
            assertFalse(JNI_WARNING.matcher(stdout).find(), () -> "JNI warning in stdout:\n" + stdout);
            assertFalse(JNI_WARNING.matcher(stderr).find(), () -> "JNI warning in stderr:\n" + stderr);
            return this;
        }

        /** Standard output as lines, without line terminators. */
        public List<String> stdoutLines() {
            return stdout.lines().toList();
        }
    }

    public static Builder builder(Class<?> mainClass) {
        return new Builder(mainClass);
    }

    public static final class Builder {
        private final Class<?> mainClass;
        private final List<String> args = new ArrayList<>();
        private final List<String> jvmOptions = new ArrayList<>();
        private final Map<String, String> environment = new HashMap<>();
        private final List<String> removedEnvironment = new ArrayList<>();
        private String classPath = TestPaths.classPath();
        private String libraryPath = TestPaths.libraryDir().toString();
        private boolean discardStdout;
        private boolean checkJni = true;

        private Builder(Class<?> mainClass) {
            this.mainClass = mainClass;
        }

        public Builder args(String... values) {
            args.addAll(List.of(values));
            return this;
        }

        public Builder jvmOption(String option) {
            jvmOptions.add(option);
            return this;
        }

        /** Lets the child end itself through {@link AbruptExit}, whose probe library it names. */
        public Builder abruptExit() {
            jvmOptions.add("-D" + AbruptExit.PROPERTY + "=" + AbruptExit.library());
            return this;
        }

        public Builder env(String name, String value) {
            environment.put(name, value);
            return this;
        }

        /** Leaves a variable of this process's environment out of the child's. */
        public Builder withoutEnv(String name) {
            removedEnvironment.add(name);
            return this;
        }

        /**
         * Preloads a native library into the child's JVM process (LD_PRELOAD, after any
         * that this process has); under an emulator it goes to the emulated program only.
         */
        public Builder preload(String library) {
            String inherited = System.getenv().getOrDefault("LD_PRELOAD", "");
            String value = inherited.isEmpty() ? library : inherited + " " + library;
            if (TestPaths.launcher().isEmpty()) {
                environment.put("LD_PRELOAD", value);
            } else {
                environment.put("QEMU_SET_ENV", "LD_PRELOAD=" + value);
            }
            return this;
        }

        /** Puts entries in front of the test class path (for stand-ins of host classes). */
        public Builder prependClassPath(String entries) {
            classPath = entries + File.pathSeparator + classPath;
            return this;
        }

        /** Replaces the whole class path (to leave out classes the test one holds). */
        public Builder classPath(String entries) {
            classPath = entries;
            return this;
        }

        /**
         * Starts the child without -Xcheck:jni, for what its checks change: HotSpot's checked
         * JNI hands out guarded copies of text and arrays of its own.
         */
        public Builder withoutCheckJni() {
            checkJni = false;
            return this;
        }

        /** Throws the child's standard output away (its Result's stdout is empty). */
        public Builder discardStdout() {
            discardStdout = true;
            return this;
        }

        public Builder libraryPath(String path) {
            libraryPath = path;
            return this;
        }

        /**
         * Starts the child and returns at once, its standard output readable from the
         * process and standard error inherited; the caller ends it.
         */
        public Process start() throws IOException {
            ProcessBuilder builder = new ProcessBuilder(command())
                    .redirectInput(ProcessBuilder.Redirect.from(new File("/dev/null")))
                    .redirectError(ProcessBuilder.Redirect.INHERIT);
            builder.environment().keySet().removeAll(removedEnvironment);
            builder.environment().putAll(environment);
            return builder.start();
        }

        public Result run() {
            return runCommand(command());
        }

        private List<String> command() {
            List<String> command = new ArrayList<>(TestPaths.launcher());
            command.add(Path.of(System.getProperty("java.home"), "bin", "java").toString());
            if (checkJni) {
                command.add("-Xcheck:jni");
            }
            command.add("-Djava.library.path=" + libraryPath);
            command.add("-Dvemo.test.classpath=" + System.getProperty("vemo.test.classpath", ""));
            command.add("-Dvemo.test.libdir=" + TestPaths.libraryDir());
            command.add("-Dvemo.test.builddir=" + TestPaths.buildDir());
            // A child runs on the same JNI as this JVM: under ART's text rules too.
            String agent = System.getProperty("vemo.test.artJniAgent", "");
            if (!agent.isEmpty()) {
                command.add("-agentpath:" + agent);
                command.add("-Dvemo.test.artJniAgent=" + agent);
            }
            command.add("-Dvemo.test.jniTextProbe=" + System.getProperty("vemo.test.jniTextProbe", ""));
            command.add("-Djava.io.tmpdir=" + System.getProperty("java.io.tmpdir"));
            if (!TestPaths.launcher().isEmpty()) {
                command.add("-Dvemo.test.launcher=" + String.join(" ", TestPaths.launcher()));
                command.add("-Djdk.lang.Process.launchMechanism=FORK");
            }
            command.addAll(jvmOptions);
            command.add("-cp");
            command.add(classPath);
            command.add(mainClass.getName());
            command.addAll(args);
            return command;
        }

        private Result runCommand(List<String> command) {
            try {
                Path out = Files.createTempFile("child-jvm", ".out");
                Path err = Files.createTempFile("child-jvm", ".err");
                try {
                    ProcessBuilder builder = new ProcessBuilder(command)
                            .redirectInput(ProcessBuilder.Redirect.from(new File("/dev/null")))
                            .redirectOutput(discardStdout ? ProcessBuilder.Redirect.DISCARD
                                    : ProcessBuilder.Redirect.to(out.toFile()))
                            .redirectError(err.toFile());
                    builder.environment().keySet().removeAll(removedEnvironment);
                    builder.environment().putAll(environment);
                    Process process = builder.start();
                    // An emulated child (qemu-user) on a busy machine takes several times
                    // as long; the limit guards against a hang, not against slowness.
                    long limitSeconds = TestPaths.launcher().isEmpty() ? 120 : 480;
                    boolean finished = process.waitFor(limitSeconds, TimeUnit.SECONDS);
                    if (!finished) {
                        process.destroyForcibly();
                    }
                    assertTrue(finished, "child JVM did not finish in " + limitSeconds + " s: " + command);
                    return new Result(process.exitValue(),
                            Files.readString(out, StandardCharsets.UTF_8),
                            Files.readString(err, StandardCharsets.UTF_8));
                } finally {
                    Files.deleteIfExists(out);
                    Files.deleteIfExists(err);
                }
            } catch (IOException e) {
                throw new AssertionError("cannot run child JVM", e);
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
                throw new AssertionError("interrupted", e);
            }
        }
    }

    private ChildJvm() {}
}
