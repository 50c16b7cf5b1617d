// Norvane: classes over the norvane C interface for C#.
//
// Cipher is the own cipher's front end (modes, IV, buffers in place, the printable line,
// System.IO.Stream and files in place), Sha1 the SHA-1 hash, Blowfish the Blowfish component.
// Each object owns one library handle (a SafeHandle), freed and wiped by Dispose or, failing
// that, by the finalizer. A failed call throws NorvaneException (or the subclass of its status)
// with the library's own message; a null argument throws ArgumentNullException. Each object
// holds a lock around its native calls, so that threads sharing one object take turns and
// cannot corrupt its native state (the results of such sharing are still theirs to order);
// distinct objects run on different threads at once.
//
// Keys, texts and data are bytes; the string overloads take text as UTF-8. Printable lines
// are ASCII strings.
using System;
using System.IO;
using System.Runtime.InteropServices;
using System.Text;

namespace Norvane
{
    // Modes of the own cipher, as its formats store them (ECB is 1).
    public enum Mode
    {
        OFB = 0,
        ECB = 1,
        CFB = 2,
        CBC = 3,
    }

    // The library's file formats: the byte form and the printable line.
    public enum Form
    {
        Bytes = 0,
        Line = 1,
    }

    // What confirmed the key of a deciphered text. The formats have no check of their own:
    // only the fill of a text whose length is not a multiple of 8, or a SHA-1 of the text
    // known from elsewhere, tells a wrong key; a text of a multiple of 8 bytes deciphers
    // under any key, to garbage under a wrong one, and is Unchecked.
    public enum KeyCheck
    {
        Unchecked = 0, // nothing confirmed the key
        Fill = 1,      // the fill deciphered to zero
        Digest = 2,    // the text's SHA-1 is the one expected
    }

    // The algorithms whose bulk operations have more than one implementation.
    public enum CpuAlgorithm
    {
        Vesk = 0,
        Sha1 = 1,
        Blowfish = 2,
    }

    public class NorvaneException : Exception
    {
        public NorvaneException(int status, string message) : base(message) { Status = status; }
        public NorvaneException(int status, string message, Exception inner) : base(message, inner)
        {
            Status = status;
        }

        // The NV_E_* code of the failure and its name.
        public int Status { get; private set; }
        public string StatusName { get { return Library.StatusName(Status); } }
    }

    public class NorvaneConvertException : NorvaneException
    {
        public NorvaneConvertException(int s, string m, Exception i) : base(s, m, i) { }
    }
    public class NorvaneStreamException : NorvaneException
    {
        public NorvaneStreamException(int s, string m, Exception i) : base(s, m, i) { }
    }
    public class NorvaneReadException : NorvaneStreamException
    {
        public NorvaneReadException(int s, string m, Exception i) : base(s, m, i) { }
    }
    public class NorvaneWriteException : NorvaneStreamException
    {
        public NorvaneWriteException(int s, string m, Exception i) : base(s, m, i) { }
    }
    public class NorvaneFileOpenException : NorvaneStreamException
    {
        public NorvaneFileOpenException(int s, string m, Exception i) : base(s, m, i) { }
    }
    public class NorvaneFileCreateException : NorvaneStreamException
    {
        public NorvaneFileCreateException(int s, string m, Exception i) : base(s, m, i) { }
    }
    public class NorvaneOutOfMemoryException : NorvaneException
    {
        public NorvaneOutOfMemoryException(int s, string m, Exception i) : base(s, m, i) { }
    }
    public class NorvaneInvalidArgumentException : NorvaneException
    {
        public NorvaneInvalidArgumentException(int s, string m, Exception i) : base(s, m, i) { }
    }
    public class NorvaneBufferTooSmallException : NorvaneException
    {
        public NorvaneBufferTooSmallException(int s, string m, Exception i) : base(s, m, i) { }
    }
    public class NorvaneMinSizeException : NorvaneException
    {
        public NorvaneMinSizeException(int s, string m, Exception i) : base(s, m, i) { }
    }
    public class NorvaneModSizeException : NorvaneException
    {
        public NorvaneModSizeException(int s, string m, Exception i) : base(s, m, i) { }
    }
    public class NorvaneCipherFailureException : NorvaneException
    {
        public NorvaneCipherFailureException(int s, string m, Exception i) : base(s, m, i) { }
    }
    public class NorvaneFileException : NorvaneException
    {
        public NorvaneFileException(int s, string m, Exception i) : base(s, m, i) { }
    }
    public class NorvaneUnknownException : NorvaneException
    {
        public NorvaneUnknownException(int s, string m, Exception i) : base(s, m, i) { }
    }
    // The codec's checks (NV_E_FORMAT_*), one class each.
    public class NorvaneFormatException : NorvaneException
    {
        public NorvaneFormatException(int s, string m, Exception i) : base(s, m, i) { }
    }
    public class NorvaneFormatVersionException : NorvaneFormatException
    {
        public NorvaneFormatVersionException(int s, string m, Exception i) : base(s, m, i) { }
    }
    public class NorvaneFormatModeException : NorvaneFormatException
    {
        public NorvaneFormatModeException(int s, string m, Exception i) : base(s, m, i) { }
    }
    public class NorvaneFormatReservedException : NorvaneFormatException
    {
        public NorvaneFormatReservedException(int s, string m, Exception i) : base(s, m, i) { }
    }
    public class NorvaneFormatLengthException : NorvaneFormatException
    {
        public NorvaneFormatLengthException(int s, string m, Exception i) : base(s, m, i) { }
    }
    public class NorvaneFormatTruncatedException : NorvaneFormatException
    {
        public NorvaneFormatTruncatedException(int s, string m, Exception i) : base(s, m, i) { }
    }
    public class NorvaneFormatTrailingException : NorvaneFormatException
    {
        public NorvaneFormatTrailingException(int s, string m, Exception i) : base(s, m, i) { }
    }
    public class NorvaneFormatFillException : NorvaneFormatException
    {
        public NorvaneFormatFillException(int s, string m, Exception i) : base(s, m, i) { }
    }
    public class NorvaneFormatLineHeaderException : NorvaneFormatException
    {
        public NorvaneFormatLineHeaderException(int s, string m, Exception i) : base(s, m, i) { }
    }
    public class NorvaneFormatLineSizeException : NorvaneFormatException
    {
        public NorvaneFormatLineSizeException(int s, string m, Exception i) : base(s, m, i) { }
    }
    public class NorvaneFormatTooLongException : NorvaneFormatException
    {
        public NorvaneFormatTooLongException(int s, string m, Exception i) : base(s, m, i) { }
    }
    public class NorvaneFormatSequenceException : NorvaneFormatException
    {
        public NorvaneFormatSequenceException(int s, string m, Exception i) : base(s, m, i) { }
    }
    public class NorvaneFormatUnknownException : NorvaneFormatException
    {
        public NorvaneFormatUnknownException(int s, string m, Exception i) : base(s, m, i) { }
    }
    // The deciphered text's SHA-1 is not the one expected (a wrong key or another text).
    public class NorvaneDigestMismatchException : NorvaneException
    {
        public NorvaneDigestMismatchException(int s, string m, Exception i) : base(s, m, i) { }
    }

    // The loaded library, its status codes and its static table.
    public static unsafe class Library
    {
        // The interface version that this binding was written for.
        public const int ApiVersion = NativeMethods.NV_API_VERSION;

        public static string Name { get { return Ascii(NativeMethods.nv_library_name()); } }
        public static string PackageVersion { get { return Ascii(NativeMethods.nv_package_version()); } }
        public static int HostVersion { get { return NativeMethods.nv_host_version(); } }
        public static int LoadedApiVersion { get { return NativeMethods.nv_api_version(); } }
        public static string StatusName(int status) { return Ascii(NativeMethods.nv_status_name(status)); }

        // The path that algorithm takes on this processor ("scalar-lanes", "sha-ni", ...), ""
        // for an unknown algorithm.
        public static string CpuPath(CpuAlgorithm algorithm) { return Ascii(NativeMethods.nv_cpu_path((int)algorithm)); }

        // ---- Choosing a path ----

        // Makes algorithm take the path called path (a name CpuPath gives) from now on, in
        // every thread; null or "": the path the process started with again. A name this
        // build does not know or a path this processor cannot run throws
        // NorvaneInvalidArgumentException and changes nothing.
        public static void SetCpuPath(CpuAlgorithm algorithm, string path)
        {
            if (path == null)
            {
                Check(NativeMethods.nv_set_cpu_path((int)algorithm, null));
                return;
            }
            if (path.IndexOf('\0') >= 0)
                throw new ArgumentException("a path name holds a zero character", "path");
            byte[] name = Encoding.UTF8.GetBytes(path + "\0");
            fixed (byte* p = name) Check(NativeMethods.nv_set_cpu_path((int)algorithm, p));
        }

        // The names of NORVANE_CPU_DISABLE and NORVANE_CPU_PATH that the library did not take,
        // one line each with the accepted words; "" when there is none.
        public static string CpuNamesRefused
        {
            get
            {
                UIntPtr needed;
                Check(NativeMethods.nv_cpu_names_refused(null, UIntPtr.Zero, out needed));
                byte[] text = new byte[(int)needed];
                fixed (byte* p = text) Check(NativeMethods.nv_cpu_names_refused(p, needed, out needed));
                return Encoding.UTF8.GetString(text, 0, text.Length - 1);
            }
        }

        // The cell of the static table in row, col (0 to 255).
        public static ushort TableCell(int row, int col)
        {
            if (row < 0 || col < 0)
                throw new ArgumentOutOfRangeException(row < 0 ? "row" : "col");
            ushort value;
            Check(NativeMethods.nv_table_cell((uint)row, (uint)col, out value));
            return value;
        }

        // Writes the table file (NV_TABLE_FILE_SIZE bytes) to path.
        public static void SaveTable(string path)
        {
            byte[] name = NativePath(path);
            fixed (byte* p = name) Check(NativeMethods.nv_table_save(p));
        }

        // Throws the exception of status (with this thread's last message) unless it is NV_OK.
        internal static void Check(int status) { Check(status, null); }

        internal static void Check(int status, Exception inner)
        {
            if (status == NativeMethods.NV_OK)
                return;
            string message = Message(NativeMethods.nv_last_error_message());
            if (message.Length == 0)
                message = StatusName(status);
            if (inner != null)
                message += " (" + inner.Message + ")";
            switch (status)
            {
            case NativeMethods.NV_E_EXCEPTION: throw new NorvaneException(status, message, inner);
            case NativeMethods.NV_E_CONVERT: throw new NorvaneConvertException(status, message, inner);
            case NativeMethods.NV_E_STREAM: throw new NorvaneStreamException(status, message, inner);
            case NativeMethods.NV_E_READ: throw new NorvaneReadException(status, message, inner);
            case NativeMethods.NV_E_WRITE: throw new NorvaneWriteException(status, message, inner);
            case NativeMethods.NV_E_FOPEN: throw new NorvaneFileOpenException(status, message, inner);
            case NativeMethods.NV_E_FCREATE: throw new NorvaneFileCreateException(status, message, inner);
            case NativeMethods.NV_E_NO_MEMORY: throw new NorvaneOutOfMemoryException(status, message, inner);
            case NativeMethods.NV_E_INVALID_ARGUMENT:
                throw new NorvaneInvalidArgumentException(status, message, inner);
            case NativeMethods.NV_E_BUFFER_TOO_SMALL:
                throw new NorvaneBufferTooSmallException(status, message, inner);
            case NativeMethods.NV_E_MIN_SIZE: throw new NorvaneMinSizeException(status, message, inner);
            case NativeMethods.NV_E_MOD_SIZE: throw new NorvaneModSizeException(status, message, inner);
            case NativeMethods.NV_E_CIPHER_FAILURE:
                throw new NorvaneCipherFailureException(status, message, inner);
            case NativeMethods.NV_E_FILE: throw new NorvaneFileException(status, message, inner);
            case NativeMethods.NV_E_FORMAT_VERSION: throw new NorvaneFormatVersionException(status, message, inner);
            case NativeMethods.NV_E_FORMAT_MODE: throw new NorvaneFormatModeException(status, message, inner);
            case NativeMethods.NV_E_FORMAT_RESERVED: throw new NorvaneFormatReservedException(status, message, inner);
            case NativeMethods.NV_E_FORMAT_LENGTH: throw new NorvaneFormatLengthException(status, message, inner);
            case NativeMethods.NV_E_FORMAT_TRUNCATED: throw new NorvaneFormatTruncatedException(status, message, inner);
            case NativeMethods.NV_E_FORMAT_TRAILING: throw new NorvaneFormatTrailingException(status, message, inner);
            case NativeMethods.NV_E_FORMAT_FILL: throw new NorvaneFormatFillException(status, message, inner);
            case NativeMethods.NV_E_FORMAT_LINE_HEADER:
                throw new NorvaneFormatLineHeaderException(status, message, inner);
            case NativeMethods.NV_E_FORMAT_LINE_SIZE: throw new NorvaneFormatLineSizeException(status, message, inner);
            case NativeMethods.NV_E_FORMAT_TOO_LONG: throw new NorvaneFormatTooLongException(status, message, inner);
            case NativeMethods.NV_E_FORMAT_SEQUENCE: throw new NorvaneFormatSequenceException(status, message, inner);
            case NativeMethods.NV_E_FORMAT_UNKNOWN: throw new NorvaneFormatUnknownException(status, message, inner);
            case NativeMethods.NV_E_DIGEST_MISMATCH: throw new NorvaneDigestMismatchException(status, message, inner);
            default: throw new NorvaneUnknownException(status, message, inner);
            }
        }

        private static string Ascii(IntPtr text) { return Marshal.PtrToStringAnsi(text) ?? ""; }

        // The library's messages quote file names as the bytes it gave the system: the ANSI
        // code page on Windows, UTF-8 elsewhere, which is what PtrToStringAnsi reads on each.
        private static string Message(IntPtr text) { return Marshal.PtrToStringAnsi(text) ?? ""; }

        internal static byte[] Bytes(string text, string name)
        {
            if (text == null)
                throw new ArgumentNullException(name);
            return Encoding.UTF8.GetBytes(text);
        }

        internal static void Wipe(byte[] data)
        {
            if (data != null)
                Array.Clear(data, 0, data.Length);
        }

        // A file name as the library hands it to the system, zero-terminated: UTF-8 outside
        // Windows; on Windows the ANSI code page, which the library's file calls use, and any
        // name that it cannot hold exactly is refused (a best-fit replacement could name
        // another file). A zero character would cut the name short and is refused everywhere.
        internal static byte[] NativePath(string path)
        {
            if (path == null)
                throw new ArgumentNullException("path");
            if (path.IndexOf('\0') >= 0)
                throw new ArgumentException("a file name holds a zero character", "path");
            if (Environment.OSVersion.Platform != PlatformID.Win32NT)
            {
                byte[] utf8 = Encoding.UTF8.GetBytes(path);
                Array.Resize(ref utf8, utf8.Length + 1);
                return utf8;
            }
            if (path.Length == 0)
                return new byte[1];
            int usedDefault;
            int size = NativeMethods.WideCharToMultiByte(NativeMethods.CP_ACP, NativeMethods.WC_NO_BEST_FIT_CHARS,
                                                         path, path.Length, null, 0, IntPtr.Zero,
                                                         out usedDefault);
            if (size <= 0 || usedDefault != 0)
                throw new ArgumentException("a file name holds characters outside the ANSI code page: " + path,
                                            "path");
            byte[] ansi = new byte[size + 1];
            NativeMethods.WideCharToMultiByte(NativeMethods.CP_ACP, NativeMethods.WC_NO_BEST_FIT_CHARS, path,
                                              path.Length, ansi, size, IntPtr.Zero, out usedDefault);
            return ansi;
        }

        internal static void CheckRange(byte[] data, int offset, int count) { CheckRange(data, offset, count, "data"); }

        // name: the parameter that data is.
        internal static void CheckRange(byte[] data, int offset, int count, string name)
        {
            if (data == null)
                throw new ArgumentNullException(name);
            if (offset < 0 || count < 0 || offset > data.Length - count)
                throw new ArgumentOutOfRangeException("count", "offset and count lie outside the array");
        }

        // A library older than these declarations would lack functions.
        static Library()
        {
            int loaded = NativeMethods.nv_api_version();
            if (loaded < ApiVersion)
                throw new NotSupportedException(string.Format(
                    "{0} has C interface version {1}; this binding needs {2}",
                    Ascii(NativeMethods.nv_library_name()), loaded, ApiVersion));
        }

        internal static void EnsureLoaded() { }
    }

    // The own cipher's front end (TZavidizCipher).
    public sealed unsafe class Cipher : IDisposable
    {
        private readonly CipherHandle handle;

        // A cipher in mode, its IV not set (all zero).
        public Cipher(Mode mode = Mode.ECB)
        {
            Library.EnsureLoaded();
            CipherHandle created;
            Library.Check(NativeMethods.nv_cipher_create(out created));
            handle = created;
            Mode = mode;
        }

        // A cipher in mode with the IV for enciphering in a chained mode (8 bytes).
        public Cipher(Mode mode, byte[] iv) : this(mode) { IV = iv; }

        public void Dispose()
        {
            lock (handle)
                handle.Dispose();
        }

        // The mode; deciphering a line sets it from the line (which may hold any value).
        public Mode Mode
        {
            get
            {
                int mode;
                lock (handle)
                    Library.Check(NativeMethods.nv_cipher_get_mode(handle, out mode));
                return (Mode)mode;
            }
            set
            {
                lock (handle)
                    Library.Check(NativeMethods.nv_cipher_set_mode(handle, (int)value));
            }
        }

        // The IV for enciphering in CBC, CFB and OFB: 8 bytes, all zero meaning not set.
        public byte[] IV
        {
            get
            {
                byte[] iv = new byte[NativeMethods.NV_BLOCK_SIZE];
                lock (handle)
                    fixed (byte* p = iv) Library.Check(NativeMethods.nv_cipher_get_iv(handle, p));
                return iv;
            }
            set
            {
                if (value == null)
                    throw new ArgumentNullException("value");
                if (value.Length != NativeMethods.NV_BLOCK_SIZE)
                    throw new ArgumentException("the IV has 8 bytes", "value");
                lock (handle)
                    fixed (byte* p = value) Library.Check(NativeMethods.nv_cipher_set_iv(handle, p));
            }
        }

        // count bytes of data from offset, in place (at least 8, a multiple of 8; in a chained
        // mode the last 8 are the IV slot).
        public void EncryptBuffer(byte[] data, int offset, int count, byte[] key) { Buffer(true, data, offset, count, key); }
        public void DecryptBuffer(byte[] data, int offset, int count, byte[] key) { Buffer(false, data, offset, count, key); }
        public void EncryptBuffer(byte[] data, byte[] key) { Buffer(true, data, 0, data == null ? 0 : data.Length, key); }
        public void DecryptBuffer(byte[] data, byte[] key) { Buffer(false, data, 0, data == null ? 0 : data.Length, key); }

        // The same on a copy of data.
        public byte[] Encrypt(byte[] data, byte[] key) { return Copied(true, data, key); }
        public byte[] Encrypt(byte[] data, string key) { return WithKey(key, k => Copied(true, data, k)); }
        public byte[] Decrypt(byte[] data, byte[] key) { return Copied(false, data, key); }
        public byte[] Decrypt(byte[] data, string key) { return WithKey(key, k => Copied(false, data, k)); }

        // The printable line's size for a text of textLength bytes in the current mode.
        public long StringSize(long textLength)
        {
            if (textLength < 0)
                throw new ArgumentOutOfRangeException("textLength");
            UIntPtr size;
            lock (handle)
                Library.Check(NativeMethods.nv_cipher_string_size(handle, new UIntPtr((ulong)textLength), out size));
            return (long)size.ToUInt64();
        }

        // The text as one printable line (with the IV in a chained mode).
        public string EncryptString(byte[] text, byte[] key)
        {
            if (text == null)
                throw new ArgumentNullException("text");
            if (key == null)
                throw new ArgumentNullException("key");
            UIntPtr written;
            byte[] line;
            // The size and the line under one hold of the lock: the mode may not change between.
            lock (handle)
            {
                line = new byte[StringSize(text.Length)];
                fixed (byte* t = text)
                fixed (byte* k = key)
                fixed (byte* o = line)
                {
                    Library.Check(NativeMethods.nv_cipher_encrypt_string(handle, t, Size(text.Length), k,
                                                                         Size(key.Length), o, Size(line.Length),
                                                                         out written));
                }
            }
            return Encoding.ASCII.GetString(line, 0, (int)written.ToUInt64());
        }

        public string EncryptString(string text, string key)
        {
            byte[] t = Library.Bytes(text, "text");
            try
            {
                return WithKey(key, k => EncryptString(t, k));
            }
            finally
            {
                Library.Wipe(t);
            }
        }

        // The line deciphered with the zero bytes that filled its last block and one more.
        public byte[] DecryptString(string line, byte[] key, bool filter = false) { return Line(false, line, key, filter); }
        public byte[] DecryptString(string line, string key, bool filter = false)
        {
            return WithKey(key, k => Line(false, line, k, filter));
        }

        // The line deciphered to exactly the original text; filter drops the characters
        // outside the line's alphabet (line breaks, blanks) after the header.
        public byte[] DecryptText(string line, byte[] key, bool filter = false) { return Line(true, line, key, filter); }
        public byte[] DecryptText(string line, string key, bool filter = false)
        {
            return WithKey(key, k => Line(true, line, k, filter));
        }

        // stream from its position to its end, in place (the IV appended in a chained mode, and
        // cut off again when deciphering, which needs SetLength).
        public void EncryptStream(Stream stream, byte[] key) { RunStream(true, stream, key); }
        public void EncryptStream(Stream stream, string key) { WithKey(key, k => { RunStream(true, stream, k); return 0; }); }
        public void DecryptStream(Stream stream, byte[] key) { RunStream(false, stream, key); }
        public void DecryptStream(Stream stream, string key) { WithKey(key, k => { RunStream(false, stream, k); return 0; }); }

        // The file named path from byte position on, in place.
        public void EncryptFile(string path, long position, byte[] key) { RunFile(true, path, position, key); }
        public void EncryptFile(string path, long position, string key)
        {
            WithKey(key, k => { RunFile(true, path, position, k); return 0; });
        }
        public void DecryptFile(string path, long position, byte[] key) { RunFile(false, path, position, key); }
        public void DecryptFile(string path, long position, string key)
        {
            WithKey(key, k => { RunFile(false, path, position, k); return 0; });
        }

        private static UIntPtr Size(long length) { return new UIntPtr((ulong)length); }

        private static T WithKey<T>(string key, Func<byte[], T> run)
        {
            byte[] k = Library.Bytes(key, "key");
            try
            {
                return run(k);
            }
            finally
            {
                Library.Wipe(k);
            }
        }

        private void Buffer(bool encrypt, byte[] data, int offset, int count, byte[] key)
        {
            Library.CheckRange(data, offset, count);
            if (key == null)
                throw new ArgumentNullException("key");
            lock (handle)
            fixed (byte* d = data)
            fixed (byte* k = key)
            {
                int status = encrypt
                    ? NativeMethods.nv_cipher_encrypt_buffer(handle, d + offset, count, k, Size(key.Length))
                    : NativeMethods.nv_cipher_decrypt_buffer(handle, d + offset, count, k, Size(key.Length));
                Library.Check(status);
            }
        }

        private byte[] Copied(bool encrypt, byte[] data, byte[] key)
        {
            if (data == null)
                throw new ArgumentNullException("data");
            byte[] copy = (byte[])data.Clone();
            Buffer(encrypt, copy, 0, copy.Length, key);
            return copy;
        }

        private byte[] Line(bool exact, string line, byte[] key, bool filter)
        {
            if (line == null)
                throw new ArgumentNullException("line");
            if (key == null)
                throw new ArgumentNullException("key");
            // UTF-8, not ASCII: a character outside ASCII stays outside the line's alphabet
            // instead of becoming "?", which is inside it.
            byte[] input = Encoding.UTF8.GetBytes(line);
            byte[] output = new byte[input.Length];
            UIntPtr written;
            int status;
            lock (handle)
            fixed (byte* l = input)
            fixed (byte* k = key)
            fixed (byte* o = output)
            {
                status = exact
                    ? NativeMethods.nv_cipher_decrypt_text(handle, l, Size(input.Length), k, Size(key.Length),
                                                           filter ? 1 : 0, o, Size(output.Length), out written)
                    : NativeMethods.nv_cipher_decrypt_string(handle, l, Size(input.Length), k, Size(key.Length),
                                                             filter ? 1 : 0, o, Size(output.Length), out written);
            }
            if (status != NativeMethods.NV_OK)
                Library.Wipe(output);
            Library.Check(status);
            int length = (int)written.ToUInt64();
            if (length == output.Length)
                return output;
            byte[] exactCopy = new byte[length];
            Array.Copy(output, exactCopy, length);
            Library.Wipe(output);
            return exactCopy;
        }

        private void RunFile(bool encrypt, string path, long position, byte[] key)
        {
            if (key == null)
                throw new ArgumentNullException("key");
            byte[] name = Library.NativePath(path);
            lock (handle)
            fixed (byte* p = name)
            fixed (byte* k = key)
            {
                int status = encrypt
                    ? NativeMethods.nv_cipher_encrypt_file(handle, p, position, k, Size(key.Length))
                    : NativeMethods.nv_cipher_decrypt_file(handle, p, position, k, Size(key.Length));
                Library.Check(status);
            }
        }

        private void RunStream(bool encrypt, Stream stream, byte[] key)
        {
            if (stream == null)
                throw new ArgumentNullException("stream");
            if (key == null)
                throw new ArgumentNullException("key");
            using (StreamContext context = new StreamContext(stream, true))
            {
                NativeMethods.StreamCallbacks callbacks = context.Callbacks;
                int status;
                lock (handle)
                fixed (byte* k = key)
                {
                    status = encrypt
                        ? NativeMethods.nv_cipher_encrypt_stream(handle, ref callbacks, k, Size(key.Length))
                        : NativeMethods.nv_cipher_decrypt_stream(handle, ref callbacks, k, Size(key.Length));
                }
                Library.Check(status, context.Failure);
            }
        }
    }

    // A Stream behind the library's callbacks. Exceptions must not cross the library's
    // frames: each callback catches them, keeps the first one (given as the inner exception
    // of the failure) and returns a negative result.
    internal sealed class StreamContext : IDisposable
    {
        private readonly Stream stream;
        private readonly bool seekable;
        private GCHandle self;
        private byte[] scratch = new byte[0];
        internal Exception Failure;

        // seekAlways: give the seek callback even when the stream says it cannot seek (the
        // in-place calls need it, and report its failure); otherwise such a stream gets no
        // seek callback, which tells the codec that it cannot read the end first.
        internal StreamContext(Stream stream, bool seekAlways)
        {
            this.stream = stream;
            seekable = seekAlways || stream.CanSeek;
            self = GCHandle.Alloc(this);
        }

        // The scratch buffer held the stream's bytes (plain text on one side).
        public void Dispose()
        {
            Library.Wipe(scratch);
            if (self.IsAllocated)
                self.Free();
        }

        // The first failure of either stream.
        internal static Exception FirstFailure(StreamContext a, StreamContext b)
        {
            return a.Failure ?? b.Failure;
        }

        // The delegates live as long as the program: the library may call them at any time
        // during a call, and a collected delegate would be a dangling pointer.
        private static readonly NativeMethods.ReadCallback ReadFn = Read;
        private static readonly NativeMethods.WriteCallback WriteFn = Write;
        private static readonly NativeMethods.SeekCallback SeekFn = Seek;
        private static readonly NativeMethods.SizeCallback SizeFn = GetSize;
        private static readonly NativeMethods.SetSizeCallback SetSizeFn = SetSize;

        internal NativeMethods.StreamCallbacks Callbacks
        {
            get
            {
                NativeMethods.StreamCallbacks c = new NativeMethods.StreamCallbacks();
                c.Context = GCHandle.ToIntPtr(self);
                c.Read = ReadFn;
                c.Write = WriteFn;
                c.Seek = seekable ? SeekFn : null;
                c.Size = SizeFn;
                c.SetSize = SetSizeFn;
                return c;
            }
        }

        private static StreamContext Of(IntPtr context) { return (StreamContext)GCHandle.FromIntPtr(context).Target; }

        private byte[] Scratch(int count)
        {
            if (scratch.Length < count)
            {
                Library.Wipe(scratch);
                scratch = new byte[count];
            }
            return scratch;
        }

        private long Fail(Exception e)
        {
            if (Failure == null)
                Failure = e;
            return -1;
        }

        private static int Read(IntPtr context, IntPtr buffer, int count)
        {
            StreamContext c = Of(context);
            try
            {
                byte[] b = c.Scratch(count);
                int got = c.stream.Read(b, 0, count);
                Marshal.Copy(b, 0, buffer, got);
                return got;
            }
            catch (Exception e)
            {
                return (int)c.Fail(e);
            }
        }

        private static int Write(IntPtr context, IntPtr buffer, int count)
        {
            StreamContext c = Of(context);
            try
            {
                byte[] b = c.Scratch(count);
                Marshal.Copy(buffer, b, 0, count);
                c.stream.Write(b, 0, count);
                return count;
            }
            catch (Exception e)
            {
                return (int)c.Fail(e);
            }
        }

        private static long Seek(IntPtr context, long offset, int origin)
        {
            StreamContext c = Of(context);
            try
            {
                switch (origin)
                {
                case NativeMethods.NV_SEEK_BEGIN: return c.stream.Seek(offset, SeekOrigin.Begin);
                case NativeMethods.NV_SEEK_CURRENT: return c.stream.Seek(offset, SeekOrigin.Current);
                case NativeMethods.NV_SEEK_END: return c.stream.Seek(offset, SeekOrigin.End);
                default: return -1;
                }
            }
            catch (Exception e)
            {
                return c.Fail(e);
            }
        }

        private static long GetSize(IntPtr context)
        {
            StreamContext c = Of(context);
            try
            {
                return c.stream.Length;
            }
            catch (Exception e)
            {
                return c.Fail(e);
            }
        }

        private static int SetSize(IntPtr context, long size)
        {
            StreamContext c = Of(context);
            try
            {
                c.stream.SetLength(size);
                return 0;
            }
            catch (Exception e)
            {
                return (int)c.Fail(e);
            }
        }
    }

    // The library's codec of its file formats (docs/file-formats.md): the byte form and the
    // printable line, written and read in fixed memory with every check of the format, each
    // failure its NorvaneFormatException class. Files go from source to target (never the same
    // file): a regular target is replaced all or nothing and stays as it was on every failure,
    // a device or FIFO is written directly; streams go from source's position to target's.
    // Deciphering takes the form from the input's first bytes and needs a source that can seek
    // in a chained mode (the IV lies behind the data). What a failed stream call wrote to target
    // must be discarded. iv: 8 bytes for CBC, CFB and OFB; null (or ignored) in ECB.
    public static unsafe class Codec
    {
        static Codec() { Library.EnsureLoaded(); }

        // True for CBC, CFB and OFB (the IV is stored behind the data), false for ECB.
        public static bool IsChained(Mode mode)
        {
            int chained = NativeMethods.nv_mode_is_chained((int)mode);
            if (chained < 0)
                Library.Check(chained);
            return chained == 1;
        }

        // "ecb", "cbc", "cfb" or "ofb", and back.
        public static string ModeName(Mode mode)
        {
            IntPtr name = NativeMethods.nv_mode_name((int)mode);
            if (name == IntPtr.Zero)
                throw new ArgumentOutOfRangeException("mode", "unknown cipher mode " + (int)mode);
            return Marshal.PtrToStringAnsi(name);
        }

        public static Mode ModeFromName(string name)
        {
            if (name == null)
                throw new ArgumentNullException("name");
            // A zero character would cut the name to another one.
            if (name.IndexOf('\0') >= 0)
                throw new ArgumentException("a mode name holds a zero character", "name");
            byte[] text = Encoding.UTF8.GetBytes(name + "\0");
            int mode;
            fixed (byte* t = text) Library.Check(NativeMethods.nv_mode_from_name(t, out mode));
            return (Mode)mode;
        }

        // The form of an input from its first bytes (up to 64).
        public static Form GuessForm(byte[] first) { return GuessForm(first, 0, first == null ? 0 : first.Length); }

        public static Form GuessForm(byte[] first, int offset, int count)
        {
            Library.CheckRange(first, offset, count);
            int form;
            fixed (byte* f = first) form = NativeMethods.nv_guess_form(f + offset, new UIntPtr((uint)count));
            if (form < 0)
                Library.Check(form);
            return (Form)form;
        }

        // The exact size that form takes for a text of textLength bytes in mode.
        public static long Size(Form form, Mode mode, long textLength)
        {
            if (textLength < 0)
                throw new ArgumentOutOfRangeException("textLength");
            ulong size;
            Library.Check(NativeMethods.nv_codec_size((int)form, (int)mode, (ulong)textLength, out size));
            return (long)size;
        }

        public static void EncryptFile(string source, string target, Form form, Mode mode, byte[] iv, byte[] key)
        {
            CheckIV(iv);
            if (key == null)
                throw new ArgumentNullException("key");
            byte[] s = Library.NativePath(source), t = Library.NativePath(target);
            fixed (byte* ps = s)
            fixed (byte* pt = t)
            fixed (byte* v = iv)
            fixed (byte* k = key)
            {
                Library.Check(NativeMethods.nv_encrypt_file(ps, pt, (int)form, (int)mode, v, k, Size(key.Length)));
            }
        }

        public static void EncryptFile(string source, string target, Form form, Mode mode, byte[] iv, string key)
        {
            byte[] k = Library.Bytes(key, "key");
            try
            {
                EncryptFile(source, target, form, mode, iv, k);
            }
            finally
            {
                Library.Wipe(k);
            }
        }

        // Returns what confirmed the key. expectSha1: null, or the 20-byte SHA-1 of the text
        // known from elsewhere; another text throws NorvaneDigestMismatchException, and the
        // target (a regular file) stays as it was, as it does on every failure.
        public static KeyCheck DecryptFile(string source, string target, byte[] key, byte[] expectSha1 = null)
        {
            if (key == null)
                throw new ArgumentNullException("key");
            CheckDigest(expectSha1);
            byte[] s = Library.NativePath(source), t = Library.NativePath(target);
            int check;
            fixed (byte* ps = s)
            fixed (byte* pt = t)
            fixed (byte* k = key)
            fixed (byte* e = expectSha1)
            {
                Library.Check(NativeMethods.nv_decrypt_file_checked(ps, pt, k, Size(key.Length),
                                                                    expectSha1 == null ? null : e, out check));
            }
            return (KeyCheck)check;
        }

        public static KeyCheck DecryptFile(string source, string target, string key, byte[] expectSha1 = null)
        {
            byte[] k = Library.Bytes(key, "key");
            try
            {
                return DecryptFile(source, target, k, expectSha1);
            }
            finally
            {
                Library.Wipe(k);
            }
        }

        // textLength bytes of source (which need not seek) into target in form.
        public static void EncryptStream(Stream source, long textLength, Stream target, Form form, Mode mode,
                                         byte[] iv, byte[] key)
        {
            if (source == null)
                throw new ArgumentNullException("source");
            if (target == null)
                throw new ArgumentNullException("target");
            if (textLength < 0)
                throw new ArgumentOutOfRangeException("textLength");
            CheckIV(iv);
            if (key == null)
                throw new ArgumentNullException("key");
            using (StreamContext input = new StreamContext(source, false))
            using (StreamContext output = new StreamContext(target, false))
            {
                NativeMethods.StreamCallbacks i = input.Callbacks, o = output.Callbacks;
                int status;
                fixed (byte* v = iv)
                fixed (byte* k = key)
                {
                    status = NativeMethods.nv_encrypt_stream(ref i, (ulong)textLength, ref o, (int)form, (int)mode, v, k,
                                                             Size(key.Length));
                }
                Library.Check(status, StreamContext.FirstFailure(input, output));
            }
        }

        // source from its position to its end, into target; returns what confirmed the key
        // (expectSha1 as for DecryptFile; on a mismatch target holds the text and must be
        // discarded).
        public static KeyCheck DecryptStream(Stream source, Stream target, byte[] key, byte[] expectSha1 = null)
        {
            if (source == null)
                throw new ArgumentNullException("source");
            if (target == null)
                throw new ArgumentNullException("target");
            if (key == null)
                throw new ArgumentNullException("key");
            CheckDigest(expectSha1);
            using (StreamContext input = new StreamContext(source, false))
            using (StreamContext output = new StreamContext(target, false))
            {
                NativeMethods.StreamCallbacks i = input.Callbacks, o = output.Callbacks;
                int status, check;
                fixed (byte* k = key)
                fixed (byte* e = expectSha1)
                {
                    status = NativeMethods.nv_decrypt_stream_checked(ref i, ref o, k, Size(key.Length),
                                                                     expectSha1 == null ? null : e, out check);
                }
                Library.Check(status, StreamContext.FirstFailure(input, output));
                return (KeyCheck)check;
            }
        }

        internal static void CheckIV(byte[] iv)
        {
            if (iv != null && iv.Length != NativeMethods.NV_IV_SIZE)
                throw new ArgumentException("the IV has 8 bytes", "iv");
        }

        internal static UIntPtr Size(long length) { return new UIntPtr((ulong)length); }

        // The output from offset, or none when no room is left there: a fixed empty array is a
        // null pointer, which the library would take for a missing argument rather than for a
        // buffer below the bound.
        internal static byte* Room(byte* output, int offset, int length, byte* none)
        {
            return offset < length ? output + offset : none;
        }

        // A bound of the library as an array size; a piece whose bound no array can hold is
        // out of range.
        internal static int Bound(int form, int what, int count)
        {
            UIntPtr bound;
            Library.Check(NativeMethods.nv_codec_bound(form, what, new UIntPtr((uint)count), out bound));
            if (bound.ToUInt64() > int.MaxValue)
                throw new ArgumentOutOfRangeException("count", count,
                                                      "a piece of " + count + " bytes needs an output of " +
                                                          bound.ToUInt64() + " bytes, more than an array holds");
            return (int)bound.ToUInt64();
        }

        // The expected SHA-1 of a text: null or 20 bytes.
        internal static void CheckDigest(byte[] expectSha1)
        {
            if (expectSha1 != null && expectSha1.Length != NativeMethods.NV_SHA1_DIGEST_SIZE)
                throw new ArgumentException("the expected SHA-1 has 20 bytes", "expectSha1");
        }
    }

    // A writer of the codec: a text of announced length in pieces, its form out in pieces.
    // Each call gives what is ready, into the caller's array (from outputOffset, room for at
    // least UpdateBound(count) or FinishBound bytes) or as a new array. After a failure the
    // writer is spent; a disposed one throws ObjectDisposedException.
    public sealed unsafe class FormWriter : IDisposable
    {
        private readonly WriterHandle handle;

        // iv: 8 bytes for CBC, CFB and OFB; null in ECB.
        public FormWriter(Form form, Mode mode, byte[] iv, byte[] key, long textLength)
        {
            Library.EnsureLoaded();
            Codec.CheckIV(iv);
            if (key == null)
                throw new ArgumentNullException("key");
            if (textLength < 0)
                throw new ArgumentOutOfRangeException("textLength");
            WriterHandle created;
            fixed (byte* v = iv)
            fixed (byte* k = key)
            {
                Library.Check(NativeMethods.nv_writer_create(out created, (int)form, (int)mode, v, k,
                                                             Codec.Size(key.Length), (ulong)textLength));
            }
            handle = created;
            Form = form;
        }

        public void Dispose()
        {
            lock (handle)
                handle.Dispose();
        }

        public Form Form { get; private set; }

        public int UpdateBound(int count)
        {
            if (count < 0)
                throw new ArgumentOutOfRangeException("count");
            return Codec.Bound((int)Form, NativeMethods.NV_CODEC_WRITER_UPDATE, count);
        }

        public int FinishBound { get { return Codec.Bound((int)Form, NativeMethods.NV_CODEC_WRITER_FINISH, 0); } }

        // count bytes of text from offset; returns the count written to output from outputOffset.
        public int Update(byte[] text, int offset, int count, byte[] output, int outputOffset)
        {
            Library.CheckRange(text, offset, count, "text");
            Library.CheckRange(output, outputOffset, 0, "output");
            UIntPtr written;
            byte none;
            lock (handle)
            fixed (byte* t = text)
            fixed (byte* o = output)
            {
                Library.Check(NativeMethods.nv_writer_update(handle, t + offset, Codec.Size(count),
                                                             Codec.Room(o, outputOffset, output.Length, &none),
                                                             Codec.Size(output.Length - outputOffset), out written));
            }
            return (int)written.ToUInt64();
        }

        public byte[] Update(byte[] text)
        {
            if (text == null)
                throw new ArgumentNullException("text");
            byte[] output = new byte[UpdateBound(text.Length)];
            Array.Resize(ref output, Update(text, 0, text.Length, output, 0));
            return output;
        }

        // The rest; less text than announced fails.
        public int Finish(byte[] output, int outputOffset)
        {
            Library.CheckRange(output, outputOffset, 0, "output");
            UIntPtr written;
            byte none;
            lock (handle)
            fixed (byte* o = output)
            {
                Library.Check(NativeMethods.nv_writer_finish(handle, Codec.Room(o, outputOffset, output.Length, &none),
                                                             Codec.Size(output.Length - outputOffset), out written));
            }
            return (int)written.ToUInt64();
        }

        public byte[] Finish()
        {
            byte[] output = new byte[FinishBound];
            Array.Resize(ref output, Finish(output, 0));
            return output;
        }
    }

    // What a reader's header says.
    public sealed class FormHeader
    {
        internal FormHeader(Mode mode, long textLength, bool needsIV, long ivOffset)
        {
            Mode = mode;
            TextLength = textLength;
            NeedsIV = needsIV;
            IVOffset = ivOffset;
        }

        public Mode Mode { get; private set; }
        public long TextLength { get; private set; }
        // The reader needs the IV before the data (a chained mode).
        public bool NeedsIV { get; private set; }
        // The byte form: where the IV lies in the input; a line: 0.
        public long IVOffset { get; private set; }
    }

    // A reader of the codec: the form in pieces, the text out in pieces. In a chained mode
    // the IV comes first: SetTail with the input's last bytes before the data (any amount
    // that holds the IV), or, for the byte form, the header's 12 bytes alone, TryGetHeader
    // and SetIV. Finish runs the size and fill checks; when any call fails, the text given
    // out so far must be discarded, and the reader is spent.
    public sealed unsafe class FormReader : IDisposable
    {
        private readonly ReaderHandle handle;

        public FormReader(Form form, byte[] key)
        {
            Library.EnsureLoaded();
            if (key == null)
                throw new ArgumentNullException("key");
            ReaderHandle created;
            fixed (byte* k = key)
                Library.Check(NativeMethods.nv_reader_create(out created, (int)form, k, Codec.Size(key.Length)));
            handle = created;
            Form = form;
        }

        public void Dispose()
        {
            lock (handle)
                handle.Dispose();
        }

        public Form Form { get; private set; }

        // The byte form: the whole input's size, for the size checks right after the header.
        public void SetInputSize(long size)
        {
            if (size < 0)
                throw new ArgumentOutOfRangeException("size");
            lock (handle)
                Library.Check(NativeMethods.nv_reader_set_input_size(handle, (ulong)size));
        }

        public void SetTail(byte[] tail) { SetTail(tail, 0, tail == null ? 0 : tail.Length); }

        public void SetTail(byte[] tail, int offset, int count)
        {
            Library.CheckRange(tail, offset, count, "tail");
            lock (handle)
                fixed (byte* t = tail)
                    Library.Check(NativeMethods.nv_reader_set_tail(handle, t + offset, Codec.Size(count)));
        }

        public int UpdateBound(int count)
        {
            if (count < 0)
                throw new ArgumentOutOfRangeException("count");
            return Codec.Bound((int)Form, NativeMethods.NV_CODEC_READER_UPDATE, count);
        }

        // count bytes of input from offset; returns the count of text written to output from
        // outputOffset.
        public int Update(byte[] input, int offset, int count, byte[] output, int outputOffset)
        {
            Library.CheckRange(input, offset, count, "input");
            Library.CheckRange(output, outputOffset, 0, "output");
            UIntPtr written;
            byte none;
            lock (handle)
            fixed (byte* i = input)
            fixed (byte* o = output)
            {
                Library.Check(NativeMethods.nv_reader_update(handle, i + offset, Codec.Size(count),
                                                             Codec.Room(o, outputOffset, output.Length, &none),
                                                             Codec.Size(output.Length - outputOffset), out written));
            }
            return (int)written.ToUInt64();
        }

        public byte[] Update(byte[] input)
        {
            if (input == null)
                throw new ArgumentNullException("input");
            byte[] buffer = new byte[UpdateBound(input.Length)];
            try
            {
                int written = Update(input, 0, input.Length, buffer, 0);
                byte[] text = new byte[written];
                Array.Copy(buffer, text, written);
                return text;
            }
            finally
            {
                // The text is secret: the longer buffer is wiped, not left to the collector.
                Library.Wipe(buffer);
            }
        }

        // False (and header null) until the header has been read.
        public bool TryGetHeader(out FormHeader header)
        {
            int ready, mode, needsIv;
            long textLength;
            ulong ivOffset;
            lock (handle)
                Library.Check(NativeMethods.nv_reader_header(handle, out ready, out mode, out textLength, out needsIv,
                                                             out ivOffset));
            header = ready == 0 ? null : new FormHeader((Mode)mode, textLength, needsIv != 0, (long)ivOffset);
            return ready != 0;
        }

        public void SetIV(byte[] iv)
        {
            if (iv == null)
                throw new ArgumentNullException("iv");
            Codec.CheckIV(iv);
            lock (handle)
                fixed (byte* v = iv) Library.Check(NativeMethods.nv_reader_set_iv(handle, v));
        }

        public void Finish()
        {
            lock (handle)
                Library.Check(NativeMethods.nv_reader_finish(handle));
        }

        // After a successful Finish: whether the fill confirmed the key (Fill), or nothing did
        // (Unchecked: a text of a multiple of 8 bytes). Before it, NorvaneFormatSequenceException.
        public KeyCheck KeyCheck
        {
            get
            {
                int check;
                lock (handle)
                    Library.Check(NativeMethods.nv_reader_key_check(handle, out check));
                return (KeyCheck)check;
            }
        }
    }

    // SHA-1 (TDCP_sha1).
    public sealed unsafe class Sha1 : IDisposable
    {
        public const int DigestSize = NativeMethods.NV_SHA1_DIGEST_SIZE;
        private readonly Sha1Handle handle;

        // A hash ready for Update.
        public Sha1()
        {
            Library.EnsureLoaded();
            Sha1Handle created;
            Library.Check(NativeMethods.nv_sha1_create(out created));
            handle = created;
        }

        private Sha1(Sha1Handle handle) { this.handle = handle; }

        public void Dispose()
        {
            lock (handle)
                handle.Dispose();
        }

        // A new hash in exactly this one's state.
        public Sha1 Clone()
        {
            Sha1Handle copy;
            lock (handle)
                Library.Check(NativeMethods.nv_sha1_clone(handle, out copy));
            return new Sha1(copy);
        }

        // Discards the message so far and starts a new one.
        public void Init()
        {
            lock (handle)
                Library.Check(NativeMethods.nv_sha1_init(handle));
        }

        public void Update(byte[] data) { Update(data, 0, data == null ? 0 : data.Length); }

        public void Update(byte[] data, int offset, int count)
        {
            Library.CheckRange(data, offset, count);
            lock (handle)
                fixed (byte* d = data) Library.Check(NativeMethods.nv_sha1_update(handle, d + offset, new UIntPtr((uint)count)));
        }

        public void Update(string text)
        {
            byte[] t = Library.Bytes(text, "text");
            try
            {
                Update(t);
            }
            finally
            {
                Library.Wipe(t);
            }
        }

        // The digest; the state is burnt (Init starts a new message).
        public byte[] Final()
        {
            byte[] digest = new byte[DigestSize];
            lock (handle)
                fixed (byte* d = digest) Library.Check(NativeMethods.nv_sha1_final(handle, d));
            return digest;
        }

        // Overwrites the message state; Update then fails until Init.
        public void Burn()
        {
            lock (handle)
                Library.Check(NativeMethods.nv_sha1_burn(handle));
        }

        public static byte[] Digest(byte[] data)
        {
            if (data == null)
                throw new ArgumentNullException("data");
            Library.EnsureLoaded();
            byte[] digest = new byte[DigestSize];
            fixed (byte* d = data)
            fixed (byte* o = digest)
            {
                Library.Check(NativeMethods.nv_sha1_digest(d, new UIntPtr((uint)data.Length), o));
            }
            return digest;
        }

        public static byte[] Digest(string text) { return Digest(Library.Bytes(text, "text")); }
    }

    // Blowfish (TDCP_blowfish). The component has one chaining vector for both directions and
    // both chained modes, so a call that would continue another mode or direction's chain (and
    // give garbage) throws InvalidOperationException: call Reset (or Init) first.
    public sealed unsafe class Blowfish : IDisposable
    {
        private static readonly string[] ChainNames = { "", "CBC encipherment", "CBC decipherment",
                                                        "CFB8 encipherment", "CFB8 decipherment" };
        private readonly BlowfishHandle handle;
        // The chained operation that the chaining vector continues (an index of ChainNames;
        // 0 after Init, Reset or Burn).
        private int chain;

        // A cipher that is not keyed yet.
        public Blowfish()
        {
            Library.EnsureLoaded();
            BlowfishHandle created;
            Library.Check(NativeMethods.nv_blowfish_create(out created));
            handle = created;
        }

        // Keyed with key (1 to 56 bytes) and iv (8 bytes, or null for the vector derived
        // from the key).
        public Blowfish(byte[] key, byte[] iv = null) : this() { Init(key, iv); }

        public void Dispose()
        {
            lock (handle)
                handle.Dispose();
        }

        public void Init(byte[] key, byte[] iv = null)
        {
            if (key == null)
                throw new ArgumentNullException("key");
            if (iv != null && iv.Length != NativeMethods.NV_BLOCK_SIZE)
                throw new ArgumentException("the IV has 8 bytes", "iv");
            // The bit count is an int32 in the library; a longer key would wrap to another.
            if (key.Length > int.MaxValue / 8)
                throw new ArgumentOutOfRangeException("key", "a Blowfish key of " + key.Length + " bytes");
            lock (handle)
            {
                fixed (byte* k = key)
                fixed (byte* v = iv)
                {
                    Library.Check(NativeMethods.nv_blowfish_init(handle, k, key.Length * 8, iv == null ? null : v));
                }
                chain = 0;
            }
        }

        // Keyed with the SHA-1 digest of the passphrase and the vector derived from it.
        public void InitStr(byte[] passphrase)
        {
            if (passphrase == null)
                throw new ArgumentNullException("passphrase");
            lock (handle)
            {
                fixed (byte* p = passphrase)
                {
                    Library.Check(NativeMethods.nv_blowfish_init_str(handle, p, new UIntPtr((uint)passphrase.Length)));
                }
                chain = 0;
            }
        }

        public void InitStr(string passphrase)
        {
            byte[] p = Library.Bytes(passphrase, "passphrase");
            try
            {
                InitStr(p);
            }
            finally
            {
                Library.Wipe(p);
            }
        }

        // Back to the chaining vector of the last Init.
        public void Reset()
        {
            lock (handle)
            {
                Library.Check(NativeMethods.nv_blowfish_reset(handle));
                chain = 0;
            }
        }

        public void Burn()
        {
            lock (handle)
            {
                Library.Check(NativeMethods.nv_blowfish_burn(handle));
                chain = 0;
            }
        }

        // Whole 8-byte blocks, each alone.
        public byte[] EncryptEcb(byte[] data) { return Run(0, true, data); }
        public byte[] DecryptEcb(byte[] data) { return Run(0, false, data); }
        // Chained; consecutive calls continue the chain; a last partial block is allowed.
        public byte[] EncryptCbc(byte[] data) { return Run(1, true, data); }
        public byte[] DecryptCbc(byte[] data) { return Run(1, false, data); }
        public byte[] EncryptCfb8(byte[] data) { return Run(2, true, data); }
        public byte[] DecryptCfb8(byte[] data) { return Run(2, false, data); }

        // kind: 0 ECB blocks, 1 CBC, 2 CFB8.
        private byte[] Run(int kind, bool encrypt, byte[] data)
        {
            if (data == null)
                throw new ArgumentNullException("data");
            // The chain's state and the call that continues it under one hold of the lock.
            lock (handle)
                return RunLocked(kind, encrypt, data);
        }

        private byte[] RunLocked(int kind, bool encrypt, byte[] data)
        {
            int next = kind == 0 ? 0 : 1 + 2 * (kind - 1) + (encrypt ? 0 : 1);
            if (next != 0 && chain != 0 && chain != next)
                throw new InvalidOperationException("Blowfish: the chaining vector continues a " + ChainNames[chain] +
                                                    "; call Reset before a " + ChainNames[next]);
            if (kind == 0 && data.Length % NativeMethods.NV_BLOCK_SIZE != 0)
                throw new ArgumentException("Blowfish ECB: " + data.Length + " bytes are not whole 8-byte blocks",
                                            "data");
            byte[] output = new byte[data.Length];
            UIntPtr n = new UIntPtr((uint)data.Length);
            int status;
            fixed (byte* i = data)
            fixed (byte* o = output)
            {
                switch (kind)
                {
                case 0:
                    UIntPtr blocks = new UIntPtr((uint)(data.Length / NativeMethods.NV_BLOCK_SIZE));
                    status = encrypt ? NativeMethods.nv_blowfish_encrypt_ecb_blocks(handle, i, o, blocks)
                                     : NativeMethods.nv_blowfish_decrypt_ecb_blocks(handle, i, o, blocks);
                    break;
                case 1:
                    status = encrypt ? NativeMethods.nv_blowfish_encrypt_cbc(handle, i, o, n)
                                     : NativeMethods.nv_blowfish_decrypt_cbc(handle, i, o, n);
                    break;
                default:
                    status = encrypt ? NativeMethods.nv_blowfish_encrypt_cfb8(handle, i, o, n)
                                     : NativeMethods.nv_blowfish_decrypt_cfb8(handle, i, o, n);
                    break;
                }
            }
            Library.Check(status);
            if (next != 0)
                chain = next;
            return output;
        }
    }
}
