package com.qlmx.demo.sample;

/** The core module's version of the class the sample app also holds. */
public final class Origin {
    public static String origin() {
        return "core module";
    }
}
