/* Machine-dependent JNI types for 32-bit Windows: native methods are
 * exported stdcall functions, jint is 32 bits and jlong 64 bits. The JDK on the build machine carries only the Linux
 * form of this header. */
#ifndef KIVEU_WINDOWS_JNI_MD_H
#define KIVEU_WINDOWS_JNI_MD_H

#define JNIEXPORT __declspec(dllexport)
#define JNIIMPORT __declspec(dllimport)
#define JNICALL __stdcall

typedef long jint;       /* long is 32 bits on Windows */
typedef long long jlong; /* 64 bits */
typedef signed char jbyte;

#endif
