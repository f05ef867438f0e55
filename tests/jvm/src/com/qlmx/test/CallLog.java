package com.qlmx.test;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

/**
 * What the recording doubles of the host classes (tests/jvm/doubles/recording: MD5Util,
 * SM4Util) were called with and what they gave back, in call order. A child JVM whose
 * class path puts the doubles in front of the reference classes reads it after calling a
 * native, and tells each double how to answer with {@link #answerWith}.
 */
public final class CallLog {
    /** How a double answers. */
    public enum Answer {
        /** Returns its normal result (each call a new object). */
        RESULT,
        /** Returns null. */
        NULL,
        /** Throws a new {@link DoubleFailure}. */
        THROW
    }

    /** One call: the method's name, its arguments as received, and its result or throwable. */
    public record Call(String method, List<Object> arguments, Object result, Throwable thrown) {
        public Object argument(int index) {
            return arguments.get(index);
        }
    }

    /** What a double throws when told to; the test compares the instance the caller sees. */
    public static final class DoubleFailure extends RuntimeException {
        public DoubleFailure(String method) {
            super("test double " + method + " was told to throw");
        }
    }

    private static final List<Call> CALLS = new ArrayList<>();
    private static final Map<String, Answer> ANSWERS = new HashMap<>();

    /**
     * Called by a double: records the call and answers as {@link #answerWith} said for
     * {@code method} (by default with {@code result}).
     */
    public static synchronized <T> T answer(String method, T result, Object... arguments) {
        Answer answer = ANSWERS.getOrDefault(method, Answer.RESULT);
        List<Object> received = Arrays.asList(arguments.clone());
        switch (answer) {
            case NULL:
                CALLS.add(new Call(method, received, null, null));
                return null;
            case THROW:
                DoubleFailure failure = new DoubleFailure(method);
                CALLS.add(new Call(method, received, null, failure));
                throw failure;
            default:
                CALLS.add(new Call(method, received, result, null));
                return result;
        }
    }

    /** Tells the double of {@code method} how to answer from now on. */
    public static synchronized void answerWith(String method, Answer answer) {
        ANSWERS.put(method, answer);
    }

    /** The calls since the last take or {@link #reset}, oldest first; forgets them. */
    public static synchronized List<Call> takeCalls() {
        List<Call> calls = List.copyOf(CALLS);
        CALLS.clear();
        return calls;
    }

    /** Forgets the calls and every answer set with {@link #answerWith}. */
    public static synchronized void reset() {
        CALLS.clear();
        ANSWERS.clear();
    }

    private CallLog() {}
}
