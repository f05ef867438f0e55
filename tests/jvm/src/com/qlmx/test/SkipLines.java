package com.qlmx.test;

import java.util.Optional;
import org.junit.platform.engine.TestExecutionResult;
import org.junit.platform.engine.TestSource;
import org.junit.platform.engine.support.descriptor.ClassSource;
import org.junit.platform.engine.support.descriptor.MethodSource;
import org.junit.platform.launcher.TestExecutionListener;
import org.junit.platform.launcher.TestIdentifier;
import org.junit.platform.launcher.TestPlan;

/**
 * How the JUnit suite's skipped tests reach ctest, as the GoogleTest programs' do
 * (tests/native/test_main.h). A test or class that is skipped ({@code @Disabled}) or aborted
 * (an assumption failed) prints one line on standard output,
 * {@code skipped: <class>#<method> <name>: <reason>} (the first ": " ends the name), which
 * {@code ./dev test} gathers and counts; a run in which every test was skipped and none
 * failed ends with {@code skipped: every test of this run}, which ctest reads as skipped
 * (SKIP_REGULAR_EXPRESSION), since the launcher's exit status cannot say it. Registered in
 * META-INF/services, so that the console launcher runs it with every selection.
 */
public final class SkipLines implements TestExecutionListener {
    private int succeeded;
    private int failed;
    private int skipped;

    @Override
    public void testPlanExecutionStarted(TestPlan plan) {
        succeeded = 0;
        failed = 0;
        skipped = 0;
    }

    @Override
    public void executionSkipped(TestIdentifier test, String reason) {
        skip(test, reason);
    }

    @Override
    public void executionFinished(TestIdentifier test, TestExecutionResult result) {
        switch (result.getStatus()) {
            case ABORTED:
                // An assumption's message, without the prefix that every one has.
                skip(test, result.getThrowable().map(Throwable::getMessage).orElse("aborted")
                        .replaceFirst("^Assumption failed: ", ""));
                break;
            case FAILED:
                failed++;
                break;
            case SUCCESSFUL:
                if (test.isTest()) succeeded++;
                break;
        }
    }

    @Override
    public void testPlanExecutionFinished(TestPlan plan) {
        if (skipped > 0 && succeeded == 0 && failed == 0) line("every test of this run", skipped + " skipped");
    }

    private void skip(TestIdentifier test, String reason) {
        skipped++;
        line(nameOf(test), reason);
    }

    private static String nameOf(TestIdentifier test) {
        Optional<TestSource> source = test.getSource();
        if (source.isPresent() && source.get() instanceof MethodSource method) {
            return method.getClassName() + "#" + method.getMethodName() + " " + test.getDisplayName();
        }
        if (source.isPresent() && source.get() instanceof ClassSource type) return type.getClassName();
        return test.getDisplayName();
    }

    /** The line; the first ": " in it ends the test's name. */
    private static void line(String what, String reason) {
        System.out.println("skipped: " + what.replace(": ", " ") + ": " + String.valueOf(reason).replace('\n', ' '));
        System.out.flush();
    }
}
