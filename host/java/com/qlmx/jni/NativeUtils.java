package com.qlmx.jni;

import android.content.Context;

/**
 * The Java face of {@code libvemoCpp.so}.
 *
 * <p>Loading this class loads the library. Every method is a static native; none throws
 * an exception of its own: failures come back as {@code null}, {@code false} or a status.
 * An exception thrown by a host class that a native calls ({@code MD5Util},
 * {@code SM4Util}, {@code ShellClassLoader}) reaches the caller unchanged, and so does
 * the {@link OutOfMemoryError} of a native that runs out of memory.
 *
 * <p>Arrays passed in are only read, except {@code wltToBmp}'s BMP array: the library
 * never writes them back, so the caller's own writes to them during a call stay.
 *
 * <p>Calling order expected of a host:
 * <ol>
 *   <li>{@link #init} (or {@link #init3}) once, early, before any core class is used and
 *       before other threads load classes;</li>
 *   <li>{@link #buildEncodeKey} with the credential bundle, or the single setters
 *       {@link #setAppid}, {@link #setAppKey}, {@link #setKey};</li>
 *   <li>per request, {@link #sign} and the cipher methods its protocol needs;</li>
 *   <li>{@link #wltToBmp} after reading a card's photo.</li>
 * </ol>
 *
 * <p>Integrators may copy this file as it is: the package, class and method names and
 * the parameter types are what the library binds to.
 */
public final class NativeUtils {
    static {
        System.loadLibrary("vemoCpp");
    }

    private NativeUtils() {}

    /**
     * Extracts the packaged core modules {@code real_encode.qlmx} and
     * {@code passport_encode.qlmx} from the app's assets into the app-private
     * {@code .dex} directory and puts their classes in front of the app class loader's.
     * A missing module is skipped.
     */
    public static native void init(Context context);

    /**
     * Hands the core module {@code real_encode.qlmx}, as bytes, to
     * {@code com.qlmx.jni.ShellClassLoader} and puts its classes in front of the app
     * class loader's. The library writes no file; the reference {@code ShellClassLoader}
     * writes the module, read-only, into the app-private {@code .dex} directory to load it.
     */
    public static native void init3(Context context);

    /** Kept for compatibility; does nothing and returns 0. */
    public static native int loadDexFile();

    /** Stores the app id; a blank text (null, empty or white space only) is ignored. */
    public static native void setAppid(String appId);

    /** The stored app id, empty when none was set; never null. */
    public static native String getAppid();

    /** Stores the app key; a blank text is ignored. */
    public static native void setAppKey(String appKey);

    /** The stored app key, empty when none was set; never null. */
    public static native String getAppKey();

    /**
     * Stores the app secret; a blank {@code secret} clears it.
     *
     * @param secret the app secret, as spaced hex when {@link #doencryptLocal} uses it
     * @param unused accepted for compatibility and ignored
     */
    public static native void setKey(String secret, String unused);

    /** Whether an app secret is stored. */
    public static native boolean isKey();

    /**
     * Fills app id, app key and app secret from a credential bundle: the compact hex text
     * of {@link #EncodeTea} applied to {@code appId#appKey#appSecret}.
     *
     * @return true when the three were stored; false, with nothing changed, for a bundle
     *     that is null, not hex of even length, or does not decipher to three pieces
     */
    public static native boolean buildEncodeKey(String bundle);

    /**
     * The request signature: {@code MD5Util.stringMD5(appId + appKey + timestamp +
     * MD5Util.hexToString(appSecret))}.
     *
     * @param ignored not read
     * @return the signature, or null for a null timestamp or when {@code hexToString}
     *     returns null
     * @throws NoClassDefFoundError when {@code MD5Util} is missing ({@link NoSuchMethodError}
     *     when one of its two methods is), and whatever {@code hexToString} or
     *     {@code stringMD5} throws: the library leaves such an exception pending, so it
     *     reaches the caller instead of a result
     */
    public static native String sign(Object ignored, String timestamp);

    /**
     * Encrypts with the built-in codec key (TEA, big-endian, ECB, a padded final block).
     * The result has {@code 8 * (data.length / 8) + 8} bytes; null for null, and null at
     * once for an array of more than 2,147,483,639 bytes, whose result no array could hold.
     */
    public static native byte[] EncodeTea(byte[] data);

    /**
     * Decrypts what {@link #EncodeTea} made. Null for null, for a length that is 0 or not
     * a multiple of 8, and when no bytes remain after the padding.
     */
    public static native byte[] DecodeTea(byte[] data);

    /**
     * {@code SM4Util.encrypt} (when {@code encrypt}) or {@code SM4Util.decrypt} with the
     * three arrays in this order; returns that method's result.
     */
    public static native byte[] doencrypt(boolean encrypt, byte[] data, byte[] key, byte[] iv);

    /**
     * {@code SM4Util.encryptECB} or {@code decryptECB} of {@code data} under the SDK's
     * built-in SM4 key. Null when that key is not valid spaced hex.
     */
    public static native byte[] doencryptSelf(boolean encrypt, byte[] data);

    /**
     * {@code SM4Util.encryptECB} or {@code decryptECB} of {@code data} under the stored
     * app secret read as spaced hex (an empty key when none is stored). Null when the
     * secret is not valid spaced hex.
     */
    public static native byte[] doencryptLocal(boolean encrypt, byte[] data);

    /**
     * Decodes a card photo through the decoder library {@code libwlt2bmps.so}.
     *
     * @param wlt the 1,024 bytes of WLT data
     * @param bmp receives the 38,862-byte BMP image
     * @return the decoder's status; 5 when the decoder library or its entry is missing;
     *     -1 for a null array, {@code wlt} shorter than 1,024 bytes or {@code bmp} shorter
     *     than 38,862 bytes (the decoder is then not opened), or when an array cannot be
     *     pinned (with the VM's {@code OutOfMemoryError} pending)
     */
    public static native int wltToBmp(byte[] wlt, byte[] bmp);
}
