// NativeMethods: the declarations of the norvane C interface (norvane/capi/norvane_c.h) for
// C#, one to one, with the safe handles that free its objects. Every declaration of the
// binding lives in this file; the classes over it are in Norvane.cs.
//
// Calling convention: Winapi, which is stdcall on 32-bit Windows (where the DLLs export the
// undecorated names) and the platform's C convention everywhere else, as NV_CALL in the header.
// The library is libnorvane40 (libnorvane40.dll, libnorvane40.so, libnorvane40.dylib), or
// libnorvane30 when NORVANE30 is defined.
using System;
using System.Runtime.InteropServices;

namespace Norvane
{
    internal static unsafe class NativeMethods
    {
#if NORVANE30
        internal const string Library = "libnorvane30";
#else
        internal const string Library = "libnorvane40";
#endif
        private const CallingConvention Call = CallingConvention.Winapi;

        internal const int NV_OK = 0;
        internal const int NV_E_EXCEPTION = -1;
        internal const int NV_E_CONVERT = -2;
        internal const int NV_E_STREAM = -3;
        internal const int NV_E_READ = -4;
        internal const int NV_E_WRITE = -5;
        internal const int NV_E_FOPEN = -6;
        internal const int NV_E_FCREATE = -7;
        internal const int NV_E_NO_MEMORY = -8;
        internal const int NV_E_INVALID_ARGUMENT = -9;
        internal const int NV_E_BUFFER_TOO_SMALL = -10;
        internal const int NV_E_MIN_SIZE = -11;
        internal const int NV_E_MOD_SIZE = -12;
        internal const int NV_E_CIPHER_FAILURE = -13;
        internal const int NV_E_FILE = -14;
        internal const int NV_E_UNKNOWN = -15;
        // The codec's checks, one code each (their messages: docs/file-formats.md).
        internal const int NV_E_FORMAT_VERSION = -16;
        internal const int NV_E_FORMAT_MODE = -17;
        internal const int NV_E_FORMAT_RESERVED = -18;
        internal const int NV_E_FORMAT_LENGTH = -19;
        internal const int NV_E_FORMAT_TRUNCATED = -20;
        internal const int NV_E_FORMAT_TRAILING = -21;
        internal const int NV_E_FORMAT_FILL = -22;
        internal const int NV_E_FORMAT_LINE_HEADER = -23;
        internal const int NV_E_FORMAT_LINE_SIZE = -24;
        internal const int NV_E_FORMAT_TOO_LONG = -25;
        internal const int NV_E_FORMAT_SEQUENCE = -26;
        internal const int NV_E_FORMAT_UNKNOWN = -27;
        internal const int NV_E_DIGEST_MISMATCH = -28;

        // What confirmed the key of a deciphered text.
        internal const int NV_KEY_UNCHECKED = 0;
        internal const int NV_KEY_CHECKED_FILL = 1;
        internal const int NV_KEY_CHECKED_DIGEST = 2;

        // The interface version that these declarations follow.
        internal const int NV_API_VERSION = 2;
        internal const int NV_BLOCK_SIZE = 8;
        internal const int NV_SHA1_DIGEST_SIZE = 20;
        internal const int NV_SHA1_BLOCK_SIZE = 64;
        internal const int NV_TABLE_FILE_SIZE = 131088;
        internal const int NV_CPU_VESK = 0;
        internal const int NV_CPU_SHA1 = 1;
        internal const int NV_CPU_BLOWFISH = 2;
        internal const int NV_MODE_OFB = 0;
        internal const int NV_MODE_ECB = 1;
        internal const int NV_MODE_CFB = 2;
        internal const int NV_MODE_CBC = 3;
        internal const int NV_FORM_BYTES = 0;
        internal const int NV_FORM_LINE = 1;
        internal const int NV_FORM_VERSION = 1;
        internal const int NV_FORM_HEADER_SIZE = 12;
        internal const int NV_IV_SIZE = 8;
        internal const string NV_LINE_PREFIX = "EHeader: ";
        internal const long NV_MAX_BYTE_FORM_TEXT = 2147483647;
        internal const long NV_MAX_LINE_TEXT = 2147483392;
        internal const int NV_CODEC_WRITER_UPDATE = 0;
        internal const int NV_CODEC_WRITER_FINISH = 1;
        internal const int NV_CODEC_READER_UPDATE = 2;
        internal const int NV_SEEK_BEGIN = 0;
        internal const int NV_SEEK_CURRENT = 1;
        internal const int NV_SEEK_END = 2;

        // ---- Errors and identity ----
        [DllImport(Library, CallingConvention = Call)]
        internal static extern IntPtr nv_status_name(int status);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_last_error_code();
        [DllImport(Library, CallingConvention = Call)]
        internal static extern IntPtr nv_last_error_message();
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_last_error_copy(byte* buffer, UIntPtr size, out UIntPtr needed);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_api_version();
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_host_version();
        [DllImport(Library, CallingConvention = Call)]
        internal static extern IntPtr nv_library_name();
        [DllImport(Library, CallingConvention = Call)]
        internal static extern IntPtr nv_package_version();
        [DllImport(Library, CallingConvention = Call)]
        internal static extern IntPtr nv_cpu_path(int algorithm);

        // ---- Choosing a path ----
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_set_cpu_path(int algorithm, byte* path);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_cpu_names_refused(byte* buffer, UIntPtr size, out UIntPtr needed);

        // ---- The own cipher's front end ----
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_cipher_create(out CipherHandle cipher);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_cipher_destroy(IntPtr cipher);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_cipher_set_mode(CipherHandle cipher, int mode);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_cipher_get_mode(CipherHandle cipher, out int mode);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_cipher_set_iv(CipherHandle cipher, byte* iv);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_cipher_get_iv(CipherHandle cipher, byte* iv);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_cipher_encrypt_buffer(CipherHandle cipher, byte* buffer, int count,
                                                            byte* key, UIntPtr keyLen);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_cipher_decrypt_buffer(CipherHandle cipher, byte* buffer, int count,
                                                            byte* key, UIntPtr keyLen);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_cipher_string_size(CipherHandle cipher, UIntPtr textLen,
                                                         out UIntPtr lineLen);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_cipher_encrypt_string(CipherHandle cipher, byte* text, UIntPtr textLen,
                                                            byte* key, UIntPtr keyLen, byte* output,
                                                            UIntPtr outSize, out UIntPtr outLen);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_cipher_decrypt_string(CipherHandle cipher, byte* line, UIntPtr lineLen,
                                                            byte* key, UIntPtr keyLen, int filter,
                                                            byte* output, UIntPtr outSize, out UIntPtr outLen);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_cipher_decrypt_text(CipherHandle cipher, byte* line, UIntPtr lineLen,
                                                          byte* key, UIntPtr keyLen, int filter,
                                                          byte* output, UIntPtr outSize, out UIntPtr outLen);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_cipher_encrypt_stream(CipherHandle cipher, ref StreamCallbacks stream,
                                                            byte* key, UIntPtr keyLen);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_cipher_decrypt_stream(CipherHandle cipher, ref StreamCallbacks stream,
                                                            byte* key, UIntPtr keyLen);
        // path: zero-terminated bytes in the encoding that the library hands to the system.
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_cipher_encrypt_file(CipherHandle cipher, byte* path, long position,
                                                          byte* key, UIntPtr keyLen);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_cipher_decrypt_file(CipherHandle cipher, byte* path, long position,
                                                          byte* key, UIntPtr keyLen);

        // The callbacks of nv_stream_callbacks (same convention as the functions).
        [UnmanagedFunctionPointer(Call)]
        internal delegate int ReadCallback(IntPtr context, IntPtr buffer, int count);
        [UnmanagedFunctionPointer(Call)]
        internal delegate int WriteCallback(IntPtr context, IntPtr buffer, int count);
        [UnmanagedFunctionPointer(Call)]
        internal delegate long SeekCallback(IntPtr context, long offset, int origin);
        [UnmanagedFunctionPointer(Call)]
        internal delegate long SizeCallback(IntPtr context);
        [UnmanagedFunctionPointer(Call)]
        internal delegate int SetSizeCallback(IntPtr context, long size);

        [StructLayout(LayoutKind.Sequential)]
        internal struct StreamCallbacks
        {
            internal IntPtr Context;
            internal ReadCallback Read;
            internal WriteCallback Write;
            internal SeekCallback Seek;
            internal SizeCallback Size;
            internal SetSizeCallback SetSize;
        }

        // ---- The file formats' codec ----
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_mode_is_chained(int mode);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern IntPtr nv_mode_name(int mode);
        // name: zero-terminated ASCII.
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_mode_from_name(byte* name, out int mode);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_guess_form(byte* first, UIntPtr count);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_codec_size(int form, int mode, ulong textLen, out ulong size);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_codec_bound(int form, int what, UIntPtr pieceLen, out UIntPtr bound);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_writer_create(out WriterHandle writer, int form, int mode, byte* iv, byte* key,
                                                    UIntPtr keyLen, ulong textLen);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_writer_destroy(IntPtr writer);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_writer_update(WriterHandle writer, byte* text, UIntPtr textLen, byte* output,
                                                    UIntPtr outSize, out UIntPtr outLen);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_writer_finish(WriterHandle writer, byte* output, UIntPtr outSize,
                                                    out UIntPtr outLen);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_reader_create(out ReaderHandle reader, int form, byte* key, UIntPtr keyLen);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_reader_destroy(IntPtr reader);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_reader_set_input_size(ReaderHandle reader, ulong size);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_reader_update(ReaderHandle reader, byte* input, UIntPtr inLen, byte* output,
                                                    UIntPtr outSize, out UIntPtr outLen);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_reader_header(ReaderHandle reader, out int ready, out int mode,
                                                    out long textLen, out int needsIv, out ulong ivOffset);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_reader_set_iv(ReaderHandle reader, byte* iv);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_reader_set_tail(ReaderHandle reader, byte* tail, UIntPtr tailLen);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_reader_finish(ReaderHandle reader);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_reader_key_check(ReaderHandle reader, out int keyCheck);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_encrypt_stream(ref StreamCallbacks input, ulong textLen,
                                                     ref StreamCallbacks output, int form, int mode, byte* iv,
                                                     byte* key, UIntPtr keyLen);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_decrypt_stream(ref StreamCallbacks input, ref StreamCallbacks output, byte* key,
                                                     UIntPtr keyLen);
        // expectSha1: 20 bytes or null; keyCheck: NV_KEY_*.
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_decrypt_stream_checked(ref StreamCallbacks input, ref StreamCallbacks output,
                                                             byte* key, UIntPtr keyLen, byte* expectSha1,
                                                             out int keyCheck);
        // source, target: zero-terminated bytes in the encoding that the library hands to the system.
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_encrypt_file(byte* source, byte* target, int form, int mode, byte* iv,
                                                   byte* key, UIntPtr keyLen);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_decrypt_file(byte* source, byte* target, byte* key, UIntPtr keyLen);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_decrypt_file_checked(byte* source, byte* target, byte* key, UIntPtr keyLen,
                                                           byte* expectSha1, out int keyCheck);

        // ---- SHA-1 ----
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_sha1_create(out Sha1Handle hash);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_sha1_destroy(IntPtr hash);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_sha1_clone(Sha1Handle source, out Sha1Handle copy);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_sha1_init(Sha1Handle hash);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_sha1_update(Sha1Handle hash, byte* data, UIntPtr len);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_sha1_final(Sha1Handle hash, byte* digest);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_sha1_burn(Sha1Handle hash);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_sha1_digest(byte* data, UIntPtr len, byte* digest);

        // ---- Blowfish ----
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_blowfish_create(out BlowfishHandle cipher);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_blowfish_destroy(IntPtr cipher);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_blowfish_init(BlowfishHandle cipher, byte* key, int keyBits, byte* iv);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_blowfish_init_str(BlowfishHandle cipher, byte* passphrase, UIntPtr len);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_blowfish_reset(BlowfishHandle cipher);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_blowfish_burn(BlowfishHandle cipher);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_blowfish_encrypt_ecb(BlowfishHandle cipher, byte* input, byte* output);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_blowfish_decrypt_ecb(BlowfishHandle cipher, byte* input, byte* output);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_blowfish_encrypt_ecb_blocks(BlowfishHandle cipher, byte* input,
                                                                  byte* output, UIntPtr blocks);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_blowfish_decrypt_ecb_blocks(BlowfishHandle cipher, byte* input,
                                                                  byte* output, UIntPtr blocks);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_blowfish_encrypt_cbc(BlowfishHandle cipher, byte* input, byte* output,
                                                           UIntPtr len);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_blowfish_decrypt_cbc(BlowfishHandle cipher, byte* input, byte* output,
                                                           UIntPtr len);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_blowfish_encrypt_cfb8(BlowfishHandle cipher, byte* input, byte* output,
                                                            UIntPtr len);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_blowfish_decrypt_cfb8(BlowfishHandle cipher, byte* input, byte* output,
                                                            UIntPtr len);

        // ---- The static table ----
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_table_cell(uint row, uint col, out ushort value);
        [DllImport(Library, CallingConvention = Call)]
        internal static extern int nv_table_save(byte* path);

        // ---- Windows: file names in the ANSI code page, without best-fit replacements ----
        internal const uint CP_ACP = 0;
        internal const uint WC_NO_BEST_FIT_CHARS = 0x400;
        [DllImport("kernel32.dll", ExactSpelling = true, SetLastError = true)]
        internal static extern int WideCharToMultiByte(uint codePage, uint flags,
                                                       [MarshalAs(UnmanagedType.LPWStr)] string wide,
                                                       int wideLength, byte[] output, int outputSize,
                                                       IntPtr defaultChar, out int usedDefaultChar);
    }

    // The handles: each frees (and so wipes) its object once, also when the owner is never
    // disposed. The library's destroy functions accept NULL and cannot fail.
    internal sealed class CipherHandle : SafeHandle
    {
        private CipherHandle() : base(IntPtr.Zero, true) { }
        public override bool IsInvalid { get { return handle == IntPtr.Zero; } }
        protected override bool ReleaseHandle()
        {
            return NativeMethods.nv_cipher_destroy(handle) == NativeMethods.NV_OK;
        }
    }

    internal sealed class Sha1Handle : SafeHandle
    {
        private Sha1Handle() : base(IntPtr.Zero, true) { }
        public override bool IsInvalid { get { return handle == IntPtr.Zero; } }
        protected override bool ReleaseHandle()
        {
            return NativeMethods.nv_sha1_destroy(handle) == NativeMethods.NV_OK;
        }
    }

    internal sealed class WriterHandle : SafeHandle
    {
        private WriterHandle() : base(IntPtr.Zero, true) { }
        public override bool IsInvalid { get { return handle == IntPtr.Zero; } }
        protected override bool ReleaseHandle()
        {
            return NativeMethods.nv_writer_destroy(handle) == NativeMethods.NV_OK;
        }
    }

    internal sealed class ReaderHandle : SafeHandle
    {
        private ReaderHandle() : base(IntPtr.Zero, true) { }
        public override bool IsInvalid { get { return handle == IntPtr.Zero; } }
        protected override bool ReleaseHandle()
        {
            return NativeMethods.nv_reader_destroy(handle) == NativeMethods.NV_OK;
        }
    }

    internal sealed class BlowfishHandle : SafeHandle
    {
        private BlowfishHandle() : base(IntPtr.Zero, true) { }
        public override bool IsInvalid { get { return handle == IntPtr.Zero; } }
        protected override bool ReleaseHandle()
        {
            return NativeMethods.nv_blowfish_destroy(handle) == NativeMethods.NV_OK;
        }
    }
}
