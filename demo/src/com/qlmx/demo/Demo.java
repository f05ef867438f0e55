package com.qlmx.demo;

import java.nio.file.Path;
import java.util.List;

/**
 * Walks through what libvemoCpp does for its Java host, one section per subsystem.
 * Usage: {@code Demo <work directory>}.
 */
public final class Demo {
    /** One part of the story; each prints what it does and what came back. */
    interface Section {
        String title();

        void run(Path workDir) throws Exception;
    }

    public static void main(String[] args) throws Exception {
        Path workDir = Path.of(args.length > 0 ? args[0] : "demo-output").toAbsolutePath();
        List<Section> sections = List.of(
                new LoaderSection(),
                new CredentialsSection(),
                new CiphersSection(),
                new SigningSection(),
                new PhotoSection());
        for (Section section : sections) {
            System.out.println();
            System.out.println("== " + section.title() + " ==");
            section.run(workDir);
        }
        System.out.println();
        System.out.println("demo finished");
    }

    static void show(String what, Object value) {
        System.out.printf("  %-44s %s%n", what, value);
    }

    private Demo() {}
}
