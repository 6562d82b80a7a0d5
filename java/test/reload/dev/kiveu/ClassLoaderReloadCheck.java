package dev.kiveu;

import java.lang.ref.WeakReference;
import java.lang.reflect.Method;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.file.Path;

/**
 * A host that loads kiveu.jar in a class loader of its own, uses it, drops the loader, and does
 * it again, as plug-in hosts and application servers do. The library must not keep the first
 * loader alive: while it does, the JVM refuses the second loader's load of the same library
 * ("already loaded in another classloader"). Run with kiveu.library naming the library and the
 * jar as the argument; kiveu.jar must not be on this class's own class path.
 */
public final class ClassLoaderReloadCheck {
    private ClassLoaderReloadCheck() {}

    public static void main(String[] args) throws Exception {
        URL jar = Path.of(args[0]).toUri().toURL();
        WeakReference<ClassLoader> first = useInALoaderOfItsOwn(jar);
        for (int attempt = 0; first.get() != null && attempt < 100; ++attempt) {
            System.gc();
            Thread.sleep(50);
        }
        if (first.get() != null) {
            throw new AssertionError("the first class loader is still alive after it was dropped");
        }
        useInALoaderOfItsOwn(jar);
        System.out.println("reload: the jar loaded, was dropped and loaded again");
    }

    private static WeakReference<ClassLoader> useInALoaderOfItsOwn(URL jar) throws Exception {
        URLClassLoader loader = new URLClassLoader(new URL[] {jar}, ClassLoader.getPlatformClassLoader());
        Class<?> endUser = loader.loadClass("dev.kiveu.KivEndUser");
        Class<?> versionInfo = loader.loadClass("dev.kiveu.KivVersionInfo");
        Object version = versionInfo.getConstructor().newInstance();
        Method getVersion = endUser.getMethod("getVersion", versionInfo);
        int result = (Integer) getVersion.invoke(null, version);
        Object productName = versionInfo.getField("productName").get(version);
        if (result != 0 || !"KIV".equals(productName)) {
            throw new AssertionError("getVersion in a loader of its own gave " + result + ", " + productName);
        }
        loader.close();
        return new WeakReference<>(loader);
    }
}
