package com.qlmx.jni;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;

import java.io.IOException;
import java.lang.reflect.Member;
import java.lang.reflect.Modifier;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.Set;
import java.util.TreeSet;
import java.util.jar.JarFile;
import java.util.stream.Collectors;
import org.junit.jupiter.api.Test;

/**
 * The desktop stand-ins of Android's classes offer nothing that Android's public API lacks,
 * so host code that compiles against them compiles in an app. Every public class of the
 * stand-in jar, its superclass, interfaces and public or protected members must be on the
 * list written from Android's API reference (tests/jvm/resources/android-public-api.txt).
 */
class StandInSignaturesTest {
    private static final int CLASS_MODIFIERS = Modifier.PUBLIC | Modifier.PROTECTED | Modifier.ABSTRACT
            | Modifier.FINAL | Modifier.STATIC | Modifier.INTERFACE;

    /** What a class shows to code outside its package, as lines in the list's form. */
    static List<String> publicFacts(Class<?> type) {
        List<String> facts = new ArrayList<>();
        if (!Modifier.isPublic(type.getModifiers())) {
            return facts;
        }
        String kind = type.isInterface() ? "" : "class ";
        facts.add((Modifier.toString(type.getModifiers() & CLASS_MODIFIERS) + " " + kind + type.getName()).trim());
        if (type.getSuperclass() != null) {
            facts.add(type.getName() + " extends " + type.getSuperclass().getName());
        }
        for (Class<?> implemented : type.getInterfaces()) {
            facts.add(type.getName() + " implements " + implemented.getName());
        }
        List<Member> members = new ArrayList<>();
        Collections.addAll(members, type.getDeclaredConstructors());
        Collections.addAll(members, type.getDeclaredMethods());
        Collections.addAll(members, type.getDeclaredFields());
        for (Member member : members) {
            boolean visible = (member.getModifiers() & (Modifier.PUBLIC | Modifier.PROTECTED)) != 0;
            if (visible && !member.isSynthetic()) {
                facts.add(member.toString());
            }
        }
        return facts;
    }

    static Set<String> androidApi() throws IOException {
        return Files.readAllLines(Path.of(System.getProperty("vemo.test.androidApi"))).stream()
                .map(String::trim).filter(line -> !line.isEmpty() && !line.startsWith("#"))
                .collect(Collectors.toCollection(TreeSet::new));
    }

    static List<Class<?>> standInClasses() throws Exception {
        List<Class<?>> classes = new ArrayList<>();
        try (JarFile jar = new JarFile(System.getProperty("vemo.test.platformJar"))) {
            for (String name : jar.stream().map(e -> e.getName()).filter(n -> n.endsWith(".class")).sorted().toList()) {
                String className = name.substring(0, name.length() - ".class".length()).replace('/', '.');
                classes.add(Class.forName(className, false, StandInSignaturesTest.class.getClassLoader()));
            }
        }
        return classes;
    }

    @Test
    void theStandInsOfferOnlyWhatAndroidsPublicApiHas() throws Exception {
        Set<String> api = androidApi();
        List<Class<?>> classes = standInClasses();
        assertFalse(classes.isEmpty(), "no classes in the stand-in jar");
        Set<String> beyondAndroid = new TreeSet<>();
        for (Class<?> type : classes) {
            for (String fact : publicFacts(type)) {
                if (!api.contains(fact)) {
                    beyondAndroid.add(fact);
                }
            }
        }
        assertEquals(Set.of(), beyondAndroid, "offered by the stand-ins but not by Android's public API");
    }

    /** The check itself: a public constructor that Android lacks, as the old stand-ins had, is caught. */
    public static final class LikeTheOldContext {
        public LikeTheOldContext(java.io.File dataDir) {}
    }

    @Test
    void aConstructorAndroidLacksIsReported() throws Exception {
        List<String> facts = publicFacts(LikeTheOldContext.class);
        assertEquals(List.of("public static final class " + LikeTheOldContext.class.getName(),
                LikeTheOldContext.class.getName() + " extends java.lang.Object",
                "public " + LikeTheOldContext.class.getName() + "(java.io.File)"), facts);
        assertFalse(androidApi().containsAll(facts));
    }
}
