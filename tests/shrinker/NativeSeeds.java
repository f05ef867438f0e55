import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.Arrays;
import java.util.stream.Collectors;

/**
 * Prints the lines that ProGuard's -printseeds gives for com.qlmx.jni.NativeUtils under the
 * SDK's rules: the class, and each native it declares, read from the class by reflection:
 * java -cp HOST_JAR:PLATFORM_JAR NativeSeeds.java
 *
 * <p>The class is not initialised, so the library is not loaded.
 */
public final class NativeSeeds {
    public static void main(String[] args) throws ClassNotFoundException {
        Class<?> nativeUtils = Class.forName("com.qlmx.jni.NativeUtils", false, NativeSeeds.class.getClassLoader());
        System.out.println(nativeUtils.getName());
        for (Method m : nativeUtils.getDeclaredMethods()) {
            if (!Modifier.isNative(m.getModifiers())) continue;
            String parameters = Arrays.stream(m.getParameterTypes()).map(Class::getTypeName).collect(Collectors.joining(","));
            System.out.println(nativeUtils.getName() + ": " + m.getReturnType().getTypeName() + " " + m.getName() + "("
                    + parameters + ")");
        }
    }

    private NativeSeeds() {}
}
