package com.qlmx.jni;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertInstanceOf;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

import com.qlmx.encryption.md5.MD5Util;
import com.qlmx.jni.LoaderFixtures.App;
import com.qlmx.test.Bundles;
import java.io.Serializable;
import java.lang.invoke.MethodType;
import java.lang.invoke.SerializedLambda;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.Arrays;
import java.util.HexFormat;
import java.util.List;
import java.util.Optional;

/**
 * The natives' cases: one row for each native of {@link NativeUtils}, the one place besides
 * the class itself that names them. A row is bound to its native by a method reference, which
 * the compiler checks, and says:
 * <ul>
 * <li>its usual call, which the fault-injection sweep ({@code FaultSweep}) makes and then
 *     makes again with each of its failure points failing;</li>
 * <li>the failure value that the sweep expects where a failure leaves no exception;</li>
 * <li>what a call with null for every reference argument gives, and what a call with empty
 *     values ({@code ""}, an empty array) gives, primitives false or 0 in both, with the
 *     credentials below stored ({@link NativeSurfaceSweepTest} makes these calls).</li>
 * </ul>
 * {@link NativeSurfaceSweepTest} checks by reflection that the rows name each native the class
 * declares exactly once, and names the native where one does not. Each part of a row is
 * required in this order ({@link #forNative}), so a row cannot be left incomplete.
 */
final class NativeCases {
    /** The credentials stored before each call with nulls or empty values. */
    static final String APP_ID = "sweep-id";
    static final String APP_KEY = "sweep-key";
    static final String SECRET = "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF";

    /** The arguments of the usual calls. */
    static final String SECRET_1 = "0F 1E 2D 3C 4B 5A 69 78 87 96 A5 B4 C3 D2 E1 F0";
    static final byte[] DATA = "sixteen byte msg".getBytes();
    static final byte[] KEY = HexFormat.of().parseHex("0123456789abcdeffedcba9876543210");
    static final byte[] IV = new byte[16];
    static final String BUNDLE = Bundles.of("appid-2#appkey-2#" + SECRET_1);
    static final byte[] CIPHER = Bundles.encrypt(DATA);
    static final byte[] WLT = filled(1024, 11);

    /** What a void native's call gives, and its failure value. */
    static final String VOID = "void";
    static final Outcome RETURNS_NOTHING = returns(VOID);

    static final List<Case> CASES = List.of(
            forNative(NativeUtils::init).usualCallInApp((init, app) -> init.call(app.context)).failure(VOID)
                    .withNulls(RETURNS_NOTHING).withEmpties(RETURNS_NOTHING),
            forNative(NativeUtils::init3).usualCallInApp((init3, app) -> init3.call(app.context)).failure(VOID)
                    .withNulls(RETURNS_NOTHING).withEmpties(RETURNS_NOTHING),
            forNative(NativeUtils::loadDexFile).usualCall(n -> n.call()).failure(0)
                    .withNulls(returns(0)).withEmpties(returns(0)),
            forNative(NativeUtils::setAppid).usualCall(n -> n.call("appid-1")).failure(VOID)
                    .withNulls(RETURNS_NOTHING).withEmpties(RETURNS_NOTHING),
            forNative(NativeUtils::getAppid).usualCall(n -> n.call()).failure(null)
                    .withNulls(returns(APP_ID)).withEmpties(returns(APP_ID)),
            forNative(NativeUtils::setAppKey).usualCall(n -> n.call("appkey-1")).failure(VOID)
                    .withNulls(RETURNS_NOTHING).withEmpties(RETURNS_NOTHING),
            forNative(NativeUtils::getAppKey).usualCall(n -> n.call()).failure(null)
                    .withNulls(returns(APP_KEY)).withEmpties(returns(APP_KEY)),
            forNative(NativeUtils::setKey).usualCall(n -> n.call(SECRET_1, null)).failure(VOID)
                    .withNulls(RETURNS_NOTHING).withEmpties(RETURNS_NOTHING),
            forNative(NativeUtils::isKey).usualCall(n -> n.call()).failure(false)
                    .withNulls(returns(true)).withEmpties(returns(true)),
            forNative(NativeUtils::buildEncodeKey).usualCall(n -> n.call(BUNDLE)).failure(false)
                    .withNulls(returns(false)).withEmpties(returns(false)),
            forNative(NativeUtils::sign).usualCall(n -> n.call(null, "1700000000")).failure(null)
                    .withNulls(returns(null)).withEmpties(returns(expectedSignature(""))),
            forNative(NativeUtils::EncodeTea).usualCall(n -> n.call(DATA)).failure(null)
                    .withNulls(returns(null)).withEmpties(returnsBytesOfLength(8)),
            forNative(NativeUtils::DecodeTea).usualCall(n -> n.call(CIPHER)).failure(null)
                    .withNulls(returns(null)).withEmpties(returns(null)),
            forNative(NativeUtils::doencrypt).usualCall(n -> n.call(true, DATA, KEY, IV)).failure(null)
                    .withNulls(throwsFromSm4Util(NullPointerException.class))
                    .withEmpties(throwsFromSm4Util(IllegalArgumentException.class)),
            forNative(NativeUtils::doencryptSelf).usualCall(n -> n.call(true, DATA)).failure(null)
                    .withNulls(throwsFromSm4Util(NullPointerException.class))
                    .withEmpties(throwsFromSm4Util(IllegalArgumentException.class)),
            forNative(NativeUtils::doencryptLocal).usualCall(n -> n.call(true, DATA)).failure(null)
                    .withNulls(throwsFromSm4Util(NullPointerException.class))
                    .withEmpties(throwsFromSm4Util(IllegalArgumentException.class)),
            forNative(NativeUtils::wltToBmp).usualCall(n -> n.call(WLT, new byte[38862])).failure(-1)
                    .withNulls(returns(-1)).withEmpties(returns(-1)));

    // ---- what a call gives ---------------------------------------------------------------

    /** What one call must give: its result, or what it threw. */
    interface Outcome {
        void check(Object result, Throwable thrown);
    }

    static Outcome returns(Object expected) {
        return (result, thrown) -> {
            if (thrown != null) fail("threw " + thrown);
            if (expected instanceof byte[] bytes) {
                assertArrayEquals(bytes, (byte[]) result);
            } else {
                assertEquals(expected, result);
            }
        };
    }

    static Outcome returnsBytesOfLength(int length) {
        return (result, thrown) -> {
            if (thrown != null) fail("threw " + thrown);
            assertEquals(length, ((byte[]) result).length);
        };
    }

    /** The host class's own exception, passed on to the caller unchanged. */
    static Outcome throwsFromSm4Util(Class<? extends Throwable> type) {
        return (result, thrown) -> {
            assertInstanceOf(type, thrown);
            assertTrue(Arrays.stream(thrown.getStackTrace()).anyMatch(f -> f.getClassName().endsWith(".SM4Util")),
                    () -> "not thrown by SM4Util: " + thrown);
        };
    }

    static String expectedSignature(String timestamp) {
        return MD5Util.stringMD5(APP_ID + APP_KEY + timestamp + MD5Util.hexToString(SECRET));
    }

    // ---- one row -------------------------------------------------------------------------

    /** One native's row. */
    static final class Case {
        private final NativeRef reference;
        private final Usual<NativeRef> usual;
        final boolean needsApp;
        final Object failure;
        final Outcome withNulls;
        final Outcome withEmpties;

        private Case(NativeRef reference, Usual<NativeRef> usual, boolean needsApp, Object failure, Outcome withNulls,
                Outcome withEmpties) {
            this.reference = reference;
            this.usual = usual;
            this.needsApp = needsApp;
            this.failure = failure;
            this.withNulls = withNulls;
            this.withEmpties = withEmpties;
        }

        /** The native the row's method reference names, or empty where it names none. */
        Optional<Method> method() {
            return nativeOf(reference);
        }

        /** The native's name, for reports. */
        String name() {
            return method().map(Method::getName).orElse("(not a native: " + reference + ")");
        }

        /** The usual call; {@code app} is a fresh app where the row needs one, else null. */
        Object usualCall(App app) {
            return usual.call(reference, app);
        }

        /** The native called through the row's reference with these arguments. */
        Object call(Object... arguments) throws Throwable {
            return reference.invoke(arguments);
        }
    }

    /** A row's usual call, given the reference and the app. */
    interface Usual<N> {
        Object call(N reference, App app);
    }

    /** The steps of a row, each required before the next. */
    static final class NeedsUsualCall<N extends NativeRef> {
        private final N reference;

        private NeedsUsualCall(N reference) {
            this.reference = reference;
        }

        NeedsFailure usualCall(UsualWithoutApp<N> usual) {
            return new NeedsFailure(reference, (r, app) -> usual.call(cast(r)), false);
        }

        NeedsFailure usualCallInApp(Usual<N> usual) {
            return new NeedsFailure(reference, (r, app) -> usual.call(cast(r), app), true);
        }

        @SuppressWarnings("unchecked")
        private N cast(NativeRef r) {
            return (N) r;
        }
    }

    /** A usual call that needs no app. */
    interface UsualWithoutApp<N> {
        Object call(N reference);
    }

    static final class NeedsFailure {
        private final NativeRef reference;
        private final Usual<NativeRef> usual;
        private final boolean needsApp;

        private NeedsFailure(NativeRef reference, Usual<NativeRef> usual, boolean needsApp) {
            this.reference = reference;
            this.usual = usual;
            this.needsApp = needsApp;
        }

        NeedsWithNulls failure(Object failure) {
            return withNulls -> withEmpties -> new Case(reference, usual, needsApp, failure, withNulls, withEmpties);
        }
    }

    interface NeedsWithNulls {
        NeedsWithEmpties withNulls(Outcome outcome);
    }

    interface NeedsWithEmpties {
        Case withEmpties(Outcome outcome);
    }

    // ---- the natives as method references -------------------------------------------------
    //
    // One interface per number of parameters, with a result or without; a native's method
    // reference takes the one of its shape. Each can be serialized, so that the reference
    // tells which method it names (its SerializedLambda).

    /** A method reference to a native; invoke calls it with arguments of its parameters' types. */
    interface NativeRef extends Serializable {
        Object invoke(Object[] arguments) throws Throwable;
    }

    interface Returns0<R> extends NativeRef {
        R call();

        default Object invoke(Object[] a) {
            return call();
        }
    }

    interface Returns1<A, R> extends NativeRef {
        R call(A a);

        @SuppressWarnings("unchecked")
        default Object invoke(Object[] a) {
            return call((A) a[0]);
        }
    }

    interface Returns2<A, B, R> extends NativeRef {
        R call(A a, B b);

        @SuppressWarnings("unchecked")
        default Object invoke(Object[] a) {
            return call((A) a[0], (B) a[1]);
        }
    }

    interface Returns3<A, B, C, R> extends NativeRef {
        R call(A a, B b, C c);

        @SuppressWarnings("unchecked")
        default Object invoke(Object[] a) {
            return call((A) a[0], (B) a[1], (C) a[2]);
        }
    }

    interface Returns4<A, B, C, D, R> extends NativeRef {
        R call(A a, B b, C c, D d);

        @SuppressWarnings("unchecked")
        default Object invoke(Object[] a) {
            return call((A) a[0], (B) a[1], (C) a[2], (D) a[3]);
        }
    }

    /** A native without a result: {@code call} gives {@link #VOID}. */
    interface Void0 extends NativeRef {
        void run();

        default Object call() {
            run();
            return VOID;
        }

        default Object invoke(Object[] a) {
            return call();
        }
    }

    interface Void1<A> extends NativeRef {
        void run(A a);

        default Object call(A a) {
            run(a);
            return VOID;
        }

        @SuppressWarnings("unchecked")
        default Object invoke(Object[] a) {
            return call((A) a[0]);
        }
    }

    interface Void2<A, B> extends NativeRef {
        void run(A a, B b);

        default Object call(A a, B b) {
            run(a, b);
            return VOID;
        }

        @SuppressWarnings("unchecked")
        default Object invoke(Object[] a) {
            return call((A) a[0], (B) a[1]);
        }
    }

    interface Void3<A, B, C> extends NativeRef {
        void run(A a, B b, C c);

        default Object call(A a, B b, C c) {
            run(a, b, c);
            return VOID;
        }

        @SuppressWarnings("unchecked")
        default Object invoke(Object[] a) {
            return call((A) a[0], (B) a[1], (C) a[2]);
        }
    }

    interface Void4<A, B, C, D> extends NativeRef {
        void run(A a, B b, C c, D d);

        default Object call(A a, B b, C c, D d) {
            run(a, b, c, d);
            return VOID;
        }

        @SuppressWarnings("unchecked")
        default Object invoke(Object[] a) {
            return call((A) a[0], (B) a[1], (C) a[2], (D) a[3]);
        }
    }

    static <R> NeedsUsualCall<Returns0<R>> forNative(Returns0<R> n) {
        return new NeedsUsualCall<>(n);
    }

    static <A, R> NeedsUsualCall<Returns1<A, R>> forNative(Returns1<A, R> n) {
        return new NeedsUsualCall<>(n);
    }

    static <A, B, R> NeedsUsualCall<Returns2<A, B, R>> forNative(Returns2<A, B, R> n) {
        return new NeedsUsualCall<>(n);
    }

    static <A, B, C, R> NeedsUsualCall<Returns3<A, B, C, R>> forNative(Returns3<A, B, C, R> n) {
        return new NeedsUsualCall<>(n);
    }

    static <A, B, C, D, R> NeedsUsualCall<Returns4<A, B, C, D, R>> forNative(Returns4<A, B, C, D, R> n) {
        return new NeedsUsualCall<>(n);
    }

    static NeedsUsualCall<Void0> forNative(Void0 n) {
        return new NeedsUsualCall<>(n);
    }

    static <A> NeedsUsualCall<Void1<A>> forNative(Void1<A> n) {
        return new NeedsUsualCall<>(n);
    }

    static <A, B> NeedsUsualCall<Void2<A, B>> forNative(Void2<A, B> n) {
        return new NeedsUsualCall<>(n);
    }

    static <A, B, C> NeedsUsualCall<Void3<A, B, C>> forNative(Void3<A, B, C> n) {
        return new NeedsUsualCall<>(n);
    }

    static <A, B, C, D> NeedsUsualCall<Void4<A, B, C, D>> forNative(Void4<A, B, C, D> n) {
        return new NeedsUsualCall<>(n);
    }

    /**
     * The native of NativeUtils that a method reference names, read from the lambda's
     * serialized form (which records the method the compiler bound it to); empty for a
     * lambda or a reference to anything else.
     */
    static Optional<Method> nativeOf(NativeRef reference) {
        SerializedLambda lambda;
        try {
            Method writeReplace = reference.getClass().getDeclaredMethod("writeReplace");
            writeReplace.setAccessible(true);
            lambda = (SerializedLambda) writeReplace.invoke(reference);
        } catch (ReflectiveOperationException e) {
            return Optional.empty();
        }
        if (!lambda.getImplClass().equals(NativeUtils.class.getName().replace('.', '/'))) return Optional.empty();
        return declaredNatives().stream()
                .filter(m -> m.getName().equals(lambda.getImplMethodName()))
                .filter(m -> MethodType.methodType(m.getReturnType(), m.getParameterTypes()).toMethodDescriptorString()
                        .equals(lambda.getImplMethodSignature()))
                .findFirst();
    }

    /** The natives NativeUtils declares. */
    static List<Method> declaredNatives() {
        return Arrays.stream(NativeUtils.class.getDeclaredMethods()).filter(m -> Modifier.isNative(m.getModifiers()))
                .toList();
    }

    private static byte[] filled(int length, int value) {
        byte[] bytes = new byte[length];
        Arrays.fill(bytes, (byte) value);
        return bytes;
    }

    private NativeCases() {}
}
