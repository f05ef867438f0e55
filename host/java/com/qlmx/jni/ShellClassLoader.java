package com.qlmx.jni;

import android.content.Context;
import dalvik.system.BaseDexClassLoader;
import java.io.File;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.RandomAccessFile;
import java.nio.channels.FileLock;
import java.nio.channels.OverlappingFileLockException;

/**
 * The class loader that {@link NativeUtils#init3} makes for the core module it hands over
 * as bytes. The library reads this loader's path list and puts its elements in front of
 * the app class loader's; it keeps no reference to the loader afterwards.
 *
 * <p>Android's public API loads dex code from files only: {@code BaseDexClassLoader} has one
 * public constructor, over a dex path, and the in-memory loader of level 26 and later is
 * final, with a path list the API cannot reach. So on every platform level from 21 this
 * loader writes the module to {@value #MODULE_FILE} in the module directory it is given and
 * loads it from there. The file is read-only, as Android 14 requires of a dex file it loads,
 * and is replaced whole: the bytes go to a temporary file beside it, which is renamed over
 * the module file only when complete, so a half-written module is never loaded and a
 * module file of an earlier run is replaced, not reused. Writers, in this process and in
 * others of the app, take turns under a lock on {@value #LOCK_FILE} beside it, tried for
 * about a second; the one that holds it first removes the temporary files that a writer
 * killed part way left. Without the lock the module is written all the same, and only
 * that removal waits for a later writer.
 *
 * <p>The library finds this class and its constructor by name, so the name, package and the
 * constructor's parameters must stay as they are (a shrunk app keeps them through the
 * SDK's {@code proguard.txt}).
 */
public class ShellClassLoader extends BaseDexClassLoader {
    /** The module file's name in the module directory. */
    static final String MODULE_FILE = "shell_core.zip";
    /** The file whose lock the writers of the module file, in every process, take turns under. */
    static final String LOCK_FILE = MODULE_FILE + ".lock";
    /** How long a writer waits for the lock at most; without it the module is written all the same. */
    static final long LOCK_WAIT_MILLIS = 1000;
    private static final String TEMPORARY_PREFIX = MODULE_FILE + ".";
    private static final String TEMPORARY_SUFFIX = ".tmp";
    private static final int ATTEMPTS_WITHOUT_LOCK = 3;
    /**
     * Writers of this process take turns here first: a process holds a file lock once, for
     * all its threads, and closing any descriptor of the lock file would end it for all.
     */
    private static final Object WRITERS_IN_THIS_PROCESS = new Object();

    /**
     * @param context the host's context (not used here)
     * @param packageResourcePath the app's package path (not used here)
     * @param moduleDirectory the app-private module directory; the module file is written there
     * @param librarySearchPath native library path, null from the library
     * @param parent the app class loader
     * @param module the module archive; null gives an empty path list, and so do bytes that
     *     are no archive (they are written all the same)
     * @throws IllegalStateException when the module file cannot be written; nothing is
     *     loaded then, and a module file already there stays as it was
     */
    public ShellClassLoader(Context context, String packageResourcePath, String moduleDirectory,
            String librarySearchPath, ClassLoader parent, byte[] module) {
        super(writeModuleFile(moduleDirectory, module), optimizedDirectory(moduleDirectory), librarySearchPath, parent);
    }

    /** The dex path: the module file, or no file at all when there is no module or directory. */
    private static String writeModuleFile(String moduleDirectory, byte[] module) {
        if (module == null || moduleDirectory == null) {
            return "";
        }
        File directory = new File(moduleDirectory);
        File target = new File(directory, MODULE_FILE);
        synchronized (WRITERS_IN_THIS_PROCESS) {
            WriterLock lock = WriterLock.tryWithin(new File(directory, LOCK_FILE), LOCK_WAIT_MILLIS);
            try {
                if (lock != null) {
                    removeStaleTemporaries(directory);
                }
                return replaceWhole(directory, target, module, lock != null ? 1 : ATTEMPTS_WITHOUT_LOCK);
            } finally {
                if (lock != null) {
                    lock.release();
                }
            }
        }
    }

    /**
     * Writes the module to a temporary file beside {@code target} and renames it over the
     * target. Without the lock a holder may take the temporary file for a dead writer's and
     * remove it before the rename; that write is then made again, up to {@code attempts}.
     */
    private static String replaceWhole(File directory, File target, byte[] module, int attempts) {
        for (int attempt = 1; ; attempt++) {
            File temporary = null;
            try {
                temporary = File.createTempFile(TEMPORARY_PREFIX, TEMPORARY_SUFFIX, directory);
                writeFully(temporary, module);
                if (!temporary.setReadOnly()) {
                    throw new IOException("cannot make " + temporary + " read-only");
                }
                if (!temporary.renameTo(target)) {
                    if (!temporary.exists() && attempt < attempts) {
                        continue;
                    }
                    throw new IOException("cannot rename " + temporary + " to " + target);
                }
                temporary = null;
                return target.getPath();
            } catch (IOException e) {
                throw new IllegalStateException("cannot write the core module to " + target, e);
            } finally {
                if (temporary != null) {
                    temporary.delete();
                }
            }
        }
    }

    /**
     * Removes the temporary files that a writer killed part way left, as the files
     * {@code File.createTempFile} names with this loader's prefix and suffix. Call it only
     * holding the writers' lock: every writer holds it while its temporary file stands, so
     * one found then is a dead writer's. Files it cannot remove are left.
     */
    private static void removeStaleTemporaries(File directory) {
        String[] names = directory.list();
        if (names == null) {
            return;
        }
        for (String name : names) {
            if (isTemporaryName(name)) {
                new File(directory, name).delete();
            }
        }
    }

    /** The shape of createTempFile's names: prefix, a number (signed on some levels), suffix. */
    static boolean isTemporaryName(String name) {
        if (!name.startsWith(TEMPORARY_PREFIX) || !name.endsWith(TEMPORARY_SUFFIX)
                || name.length() <= TEMPORARY_PREFIX.length() + TEMPORARY_SUFFIX.length()) {
            return false;
        }
        String number = name.substring(TEMPORARY_PREFIX.length(), name.length() - TEMPORARY_SUFFIX.length());
        for (int i = 0; i < number.length(); i++) {
            char c = number.charAt(i);
            if (!(c >= '0' && c <= '9') && !(c == '-' && i == 0 && number.length() > 1)) {
                return false;
            }
        }
        return true;
    }

    private static void writeFully(File file, byte[] bytes) throws IOException {
        FileOutputStream out = new FileOutputStream(file);
        try {
            out.write(bytes);
            // On storage before the rename, so that a crash cannot leave a renamed but empty file.
            out.getFD().sync();
        } finally {
            out.close();
        }
    }

    /**
     * The writers' lock: an exclusive lock on {@value #LOCK_FILE} (a POSIX record lock, as
     * FileChannel takes on Android and on desktop Linux), which ends with its process. The
     * library's own module writers lock the directory with flock instead, a lock of another
     * kind; the two never meet, as neither touches the other's files.
     */
    private static final class WriterLock {
        private final RandomAccessFile file;
        private final FileLock lock;

        private WriterLock(RandomAccessFile file, FileLock lock) {
            this.file = file;
            this.lock = lock;
        }

        /**
         * Tries the lock for {@code waitMillis} at most, so that a process of the app that is
         * stopped or frozen (as Android freezes cached apps) while it holds the lock delays
         * this writer only that long; null without it.
         */
        static WriterLock tryWithin(File lockFile, long waitMillis) {
            RandomAccessFile file;
            try {
                file = new RandomAccessFile(lockFile, "rw");
            } catch (IOException e) {
                return null;
            }
            long deadline = System.nanoTime() + waitMillis * 1_000_000L;
            try {
                for (;;) {
                    FileLock lock = file.getChannel().tryLock();
                    if (lock != null) {
                        return new WriterLock(file, lock);
                    }
                    if (System.nanoTime() - deadline >= 0) {
                        break;
                    }
                    Thread.sleep(10);
                }
            } catch (IOException | OverlappingFileLockException e) {
                // no lock, as below
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
            }
            closeQuietly(file);
            return null;
        }

        void release() {
            try {
                lock.release();
            } catch (IOException e) {
                // closing the file below ends the lock all the same
            }
            closeQuietly(file);
        }

        private static void closeQuietly(RandomAccessFile file) {
            try {
                file.close();
            } catch (IOException e) {
                // nothing was written through it
            }
        }
    }

    /** Where levels before 26 keep the module's optimised code (later levels ignore it). */
    private static File optimizedDirectory(String moduleDirectory) {
        return moduleDirectory == null ? null : new File(moduleDirectory);
    }
}
