package com.qlmx.demo.sample;

/** In the sample app only. */
public final class AppOnly {
    public static String origin() {
        return "app";
    }
}
