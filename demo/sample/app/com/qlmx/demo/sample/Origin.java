package com.qlmx.demo.sample;

/** In the sample app and in its core module; says which one it was loaded from. */
public final class Origin {
    public static String origin() {
        return "app";
    }
}
