package com.qlmx.demo;

import static com.qlmx.demo.Demo.show;

import com.qlmx.jni.NativeUtils;
import java.nio.file.Path;

/** The credential store: the single setters and their getters. */
final class CredentialsSection implements Demo.Section {
    @Override
    public String title() {
        return "Credential store";
    }

    @Override
    public void run(Path workDir) {
        show("after load: getAppid()", quoted(NativeUtils.getAppid()));
        show("after load: isKey()", NativeUtils.isKey());

        NativeUtils.setAppid("demo-app");
        NativeUtils.setAppKey("demo-key");
        show("setAppid(\"demo-app\") -> getAppid()", quoted(NativeUtils.getAppid()));
        show("setAppKey(\"demo-key\") -> getAppKey()", quoted(NativeUtils.getAppKey()));

        NativeUtils.setAppid("   ");
        show("setAppid(\"   \") is ignored -> getAppid()", quoted(NativeUtils.getAppid()));

        NativeUtils.setKey("01 23 45 67 89 AB CD EF 01 23 45 67 89 AB CD EF", null);
        show("setKey(secret, null) -> isKey()", NativeUtils.isKey());
        NativeUtils.setKey(" ", null);
        show("setKey(\" \", null) clears it -> isKey()", NativeUtils.isKey());
    }

    private static String quoted(String text) {
        return "\"" + text + "\"";
    }
}
