// Known answers and tool round trips through the C# binding.
//
//   NorvaneTest.exe VECTORS REFERENCE TOOL WORK
//     VECTORS    the folder of sha1.txt, blowfish-ecb.txt and blowfish-cbc.txt
//     REFERENCE  the C++ library's results for a table of inputs (tests/capi/capi_reference)
//     TOOL       the command-line tool norvane, which reads and writes the files of the round trips
//     WORK       an empty folder for those files
//
// Prints each failed check and a closing line "N passed, N failed"; the status is 0 only when
// nothing failed.
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Text;

using Norvane;

internal static class NorvaneTest
{
    private static int passed, failed;
    private static string work, tool;

    private static void Check(bool condition, string what)
    {
        if (condition)
        {
            ++passed;
        }
        else
        {
            ++failed;
            Console.WriteLine("FAILED: " + what);
        }
    }

    private static byte[] FromHex(string hex)
    {
        if (hex == "-" || hex.Length == 0)
            return new byte[0];
        byte[] b = new byte[hex.Length / 2];
        for (int i = 0; i < b.Length; ++i)
            b[i] = Convert.ToByte(hex.Substring(2 * i, 2), 16);
        return b;
    }

    private static string Hex(byte[] b)
    {
        StringBuilder s = new StringBuilder(2 * b.Length);
        foreach (byte x in b)
            s.Append(x.ToString("x2"));
        return s.ToString();
    }

    private static bool Same(byte[] a, byte[] b)
    {
        if (a == null || b == null || a.Length != b.Length)
            return false;
        for (int i = 0; i < a.Length; ++i)
            if (a[i] != b[i])
                return false;
        return true;
    }

    private static byte[] Pattern(int size, int seed)
    {
        byte[] b = new byte[size];
        for (int i = 0; i < size; ++i)
            b[i] = (byte)((i * 131 + seed * 7 + 17) & 0xFF);
        return b;
    }

    private static byte[] Slice(byte[] b, int offset, int count)
    {
        byte[] r = new byte[count];
        Array.Copy(b, offset, r, 0, count);
        return r;
    }

    // The exception that run throws, or null.
    private static Exception Thrown(Action run)
    {
        try
        {
            run();
        }
        catch (Exception e)
        {
            return e;
        }
        return null;
    }

    private static int StatusOf(Exception e)
    {
        NorvaneException n = e as NorvaneException;
        return n == null ? 0 : n.Status;
    }

    // ---- SHA-1 and Blowfish against the published vectors ----

    // The vector files: blocks of "NAME = VALUE" lines, a blank line between cases.
    private static List<Dictionary<string, string>> ReadVectors(string path)
    {
        List<Dictionary<string, string>> cases = new List<Dictionary<string, string>>();
        Dictionary<string, string> current = null;
        foreach (string raw in File.ReadAllLines(path))
        {
            string line = raw.Trim();
            if (line.Length == 0 || line[0] == '#')
            {
                current = null;
                continue;
            }
            int eq = line.IndexOf('=');
            if (eq < 0)
                continue;
            if (current == null)
            {
                current = new Dictionary<string, string>();
                cases.Add(current);
            }
            current[line.Substring(0, eq).Trim()] = line.Substring(eq + 1).Trim();
        }
        return cases;
    }

    private static void TestSha1Vectors(string folder)
    {
        List<Dictionary<string, string>> cases = ReadVectors(Path.Combine(folder, "sha1.txt"));
        Check(cases.Count >= 4, "sha1.txt has its cases");
        for (int i = 0; i < cases.Count; ++i)
        {
            byte[] msg = FromHex(cases[i]["MSG"]);
            int repeats = cases[i].ContainsKey("REPEAT") ? int.Parse(cases[i]["REPEAT"]) : 1;
            string expected = cases[i]["MD"].ToLowerInvariant();
            using (Sha1 hash = new Sha1())
            {
                for (int r = 0; r < repeats; ++r)
                    hash.Update(msg);
                using (Sha1 copy = hash.Clone())
                {
                    Check(Hex(hash.Final()) == expected, "SHA-1 vector " + i);
                    Check(Hex(copy.Final()) == expected, "SHA-1 vector " + i + " (clone)");
                }
            }
            if (repeats == 1)
                Check(Hex(Sha1.Digest(msg)) == expected, "SHA-1 vector " + i + " in one call");
        }
        Check(Hex(Sha1.Digest("abc")) == "a9993e364706816aba3e25717850c26c9cd0d89d", "SHA-1 of a text");
    }

    private static void TestBlowfishVectors(string folder)
    {
        List<Dictionary<string, string>> ecb = ReadVectors(Path.Combine(folder, "blowfish-ecb.txt"));
        Check(ecb.Count == 34, "blowfish-ecb.txt has its 34 cases");
        for (int i = 0; i < ecb.Count; ++i)
        {
            byte[] plain = FromHex(ecb[i]["PLAINTEXT"]), cipher = FromHex(ecb[i]["CIPHERTEXT"]);
            using (Blowfish bf = new Blowfish(FromHex(ecb[i]["KEY"])))
            {
                Check(Same(bf.EncryptEcb(plain), cipher), "Blowfish ECB vector " + i);
                Check(Same(bf.DecryptEcb(cipher), plain), "Blowfish ECB vector " + i + " deciphered");
            }
        }
        List<Dictionary<string, string>> cbc = ReadVectors(Path.Combine(folder, "blowfish-cbc.txt"));
        Check(cbc.Count == 1, "blowfish-cbc.txt has its case");
        foreach (Dictionary<string, string> c in cbc)
        {
            byte[] plain = FromHex(c["PLAINTEXT"]), cipher = FromHex(c["CIPHERTEXT"]);
            using (Blowfish bf = new Blowfish(FromHex(c["KEY"]), FromHex(c["IV"])))
            {
                Check(Same(bf.EncryptCbc(plain), cipher), "Blowfish CBC vector");
                bf.Reset();
                Check(Same(bf.DecryptCbc(cipher), plain), "Blowfish CBC vector deciphered");
            }
        }
    }

    // ---- The own cipher's frozen known answers (tests/core/known_answers.h) ----

    private static void TestOwnCipherKnownAnswers()
    {
        string[] keys = { "secret", "Zavidiz key 24 chars!!!!", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
                          "0123456789abcdefghij" };
        string[,,] blocks = {
            { { "0000000000000000", "bdab50eded9e2c66" }, { "0102030405060708", "21414bba3b45598e" },
              { "6e6f7276616e6521", "f2d23d73a27cd8ec" } },
            { { "0000000000000000", "7fd98bdfd7fc9bfe" }, { "0102030405060708", "5db476fb80c871a1" },
              { "6e6f7276616e6521", "d620aaafb171fabf" } },
            { { "0000000000000000", "d63fe9d5b641ed5f" }, { "0102030405060708", "86020d2765bb917a" },
              { "6e6f7276616e6521", "b4299bc768a72984" } },
            { { "0000000000000000", "cff35157406304d3" }, { "0102030405060708", "1f71a59fb2350e49" },
              { "6e6f7276616e6521", "37a2860355bf6238" } },
        };
        using (Cipher c = new Cipher(Mode.ECB))
        {
            for (int k = 0; k < keys.Length; ++k)
            {
                for (int b = 0; b < 3; ++b)
                {
                    // In place inside a larger array, from an offset.
                    byte[] buffer = new byte[12];
                    Array.Copy(FromHex(blocks[k, b, 0]), 0, buffer, 2, 8);
                    c.EncryptBuffer(buffer, 2, 8, Encoding.ASCII.GetBytes(keys[k]));
                    Check(Hex(Slice(buffer, 2, 8)) == blocks[k, b, 1] && buffer[0] == 0 && buffer[11] == 0,
                          "own cipher block " + k + "." + b);
                    Check(Hex(c.Decrypt(Slice(buffer, 2, 8), keys[k])) == blocks[k, b, 0],
                          "own cipher block " + k + "." + b + " deciphered");
                }
            }
        }
    }

    // ---- Every operation against the C++ library's results ----

    private static Cipher NewCipher(int mode, byte[] iv)
    {
        Cipher c = new Cipher((Mode)mode);
        if (iv.Length == 8)
            c.IV = iv;
        return c;
    }

    private static void RunStreamCase(string op, int mode, byte[] iv, byte[] key, byte[] input, byte[] output,
                                      string name)
    {
        bool encrypt = op == "cipher_stream_from_8";
        using (Cipher c = NewCipher(mode, iv))
        {
            MemoryStream s = new MemoryStream();
            s.Write(input, 0, input.Length);
            s.Position = 8;
            if (encrypt)
                c.EncryptStream(s, key);
            else
                c.DecryptStream(s, key);
            Check(Same(s.ToArray(), output), name + " (Stream)");
            Check(s.Position == s.Length, name + " ends at the stream's end");
            string path = Path.Combine(work, "stream-case.bin");
            File.WriteAllBytes(path, input);
            if (encrypt)
                c.EncryptFile(path, 8, key);
            else
                c.DecryptFile(path, 8, key);
            Check(Same(File.ReadAllBytes(path), output), name + " (file)");
        }
    }

    private static void RunErrorCase(string op, int kind, byte[] key, byte[] input, byte[] expected, string name)
    {
        Exception e = null;
        if (op == "error_cipher_buffer")
        {
            using (Cipher c = new Cipher())
            {
                byte[] buffer = (byte[])input.Clone();
                e = Thrown(() => c.EncryptBuffer(buffer, key));
                Check(Same(buffer, input), name + " leaves the buffer");
            }
        }
        else if (op == "error_decipher_text")
        {
            using (Cipher c = new Cipher())
                e = Thrown(() => c.DecryptText(Encoding.ASCII.GetString(input), key));
        }
        else if (op == "error_sha1_update")
        {
            using (Sha1 h = new Sha1())
            {
                h.Burn();
                e = Thrown(() => h.Update("x"));
            }
        }
        else if (op == "error_bf_init")
        {
            // 7 bits cannot be asked for through the class (whole bytes); a key of 7 bytes
            // over the limit of 56 gives the same kind of message.
            using (Blowfish b = new Blowfish())
                e = Thrown(() => b.Init(new byte[57]));
            Check(e != null && e.Message == "Blowfish: Invalid key size - 456", name + " over 56 bytes");
            return;
        }
        else if (op == "error_bf_ecb")
        {
            using (Blowfish b = new Blowfish())
                e = Thrown(() => b.EncryptEcb(input));
        }
        else
        {
            Check(false, "unknown error case " + op);
            return;
        }
        Check(StatusOf(e) == -kind, name + " status " + StatusOf(e));
        Check(e != null && e.Message == Encoding.UTF8.GetString(expected), name + " message " + (e == null ? "" : e.Message));
        if (kind == 2)
            Check(e is NorvaneConvertException, name + " throws NorvaneConvertException");
        else
            Check(e != null && e.GetType() == typeof(NorvaneException), name + " throws NorvaneException");
    }

    private static void TestReference(string path)
    {
        int seen = 0, number = 0;
        foreach (string line in File.ReadAllLines(path))
        {
            ++number;
            string[] f = line.Split(' ');
            if (f.Length != 6)
                continue;
            ++seen;
            string op = f[0];
            int mode = int.Parse(f[1]);
            byte[] iv = FromHex(f[2]), key = FromHex(f[3]), input = FromHex(f[4]), output = FromHex(f[5]);
            string name = op + " (line " + number + ")";
            try
            {
                switch (op)
                {
                case "cipher_buffer":
                case "decipher_buffer":
                    using (Cipher c = NewCipher(mode, iv))
                        Check(Same(op == "cipher_buffer" ? c.Encrypt(input, key) : c.Decrypt(input, key), output), name);
                    break;
                case "cipher_string":
                    using (Cipher c = NewCipher(mode, iv))
                    {
                        Check(c.StringSize(input.Length) == output.Length, name + " size");
                        Check(c.EncryptString(input, key) == Encoding.ASCII.GetString(output), name);
                    }
                    break;
                case "decipher_string":
                case "decipher_text":
                case "decipher_text_filtered":
                    using (Cipher c = new Cipher())
                    {
                        string text = Encoding.ASCII.GetString(input);
                        byte[] got = op == "decipher_string" ? c.DecryptString(text, key)
                                                             : c.DecryptText(text, key, op == "decipher_text_filtered");
                        Check(Same(got, output), name);
                        Check((int)c.Mode == mode, name + " takes the mode from the line");
                    }
                    break;
                case "cipher_stream_from_8":
                case "decipher_stream_from_8":
                    RunStreamCase(op, mode, iv, key, input, output, name);
                    break;
                case "sha1":
                    Check(Same(Sha1.Digest(input), output), name);
                    using (Sha1 h = new Sha1())
                    {
                        if (input.Length > 0)
                        {
                            h.Update(input, 0, 1);
                            h.Update(input, 1, input.Length - 1);
                        }
                        Check(Same(h.Final(), output), name + " in two pieces");
                    }
                    break;
                case "table_cell":
                    Check(Library.TableCell(input[0], input[1]) == (output[0] | output[1] << 8), name);
                    break;
                default:
                    if (op.StartsWith("bf_", StringComparison.Ordinal))
                    {
                        using (Blowfish b = new Blowfish())
                        {
                            if (op == "bf_str_cbc_enc")
                                b.InitStr(key);
                            else
                                b.Init(key, iv.Length == 8 ? iv : null);
                            byte[] got;
                            switch (op)
                            {
                            case "bf_ecb_enc": got = b.EncryptEcb(input); break;
                            case "bf_ecb_dec": got = b.DecryptEcb(input); break;
                            case "bf_cbc_dec": got = b.DecryptCbc(input); break;
                            case "bf_cfb8_enc": got = b.EncryptCfb8(input); break;
                            case "bf_cfb8_dec": got = b.DecryptCfb8(input); break;
                            default: got = b.EncryptCbc(input); break;
                            }
                            Check(Same(got, output), name);
                        }
                    }
                    else if (op.StartsWith("error_", StringComparison.Ordinal))
                    {
                        RunErrorCase(op, mode, key, input, output, name);
                    }
                    else
                    {
                        Check(false, "unknown case " + name);
                    }
                    break;
                }
            }
            catch (Exception e)
            {
                Check(false, name + ": unexpected " + e.GetType().Name + ": " + e.Message);
            }
        }
        Check(seen > 500, "the reference table has its cases (" + seen + ")");
    }

    // ---- Failures as exceptions ----

    private sealed class FailingStream : MemoryStream
    {
        public FailingStream(byte[] data) : base()
        {
            Write(data, 0, data.Length);
            Position = 0;
        }
        public override int Read(byte[] buffer, int offset, int count)
        {
            throw new IOException("the disk went away");
        }
    }

    private static void TestErrors()
    {
        using (Cipher c = new Cipher(Mode.CBC))
        {
            Exception e = Thrown(() => c.Encrypt(Pattern(7, 1), "secret-key"));
            Check(e is NorvaneMinSizeException && StatusOf(e) == -11, "7 bytes: MinSize");
            e = Thrown(() => c.Encrypt(Pattern(12, 1), "secret-key"));
            Check(e is NorvaneModSizeException, "12 bytes: ModSize");
            e = Thrown(() => c.Encrypt(Pattern(16, 1), "secret-key"));
            Check(e is NorvaneCipherFailureException, "CBC without an IV: CipherFailure");
            e = Thrown(() => c.EncryptString("text", "short"));
            Check(e != null && e.Message == "WARNING!: Zavidiz Cypher requires a key of at least six characters.",
                  "a short key gives the library's message: " + (e == null ? "" : e.Message));
            Check(e is NorvaneException && ((NorvaneException)e).StatusName == "NV_E_EXCEPTION", "its status name");
            e = Thrown(() => c.Mode = (Mode)4);
            Check(e is NorvaneInvalidArgumentException, "mode 4");
            Check(c.Mode == Mode.CBC, "a refused mode leaves the mode");
            e = Thrown(() => c.EncryptFile(Path.Combine(work, "missing.bin"), 0, "secret-key"));
            Check(e is NorvaneFileOpenException && e.Message.Contains("missing.bin"),
                  "a missing file: " + (e == null ? "" : e.Message));
            e = Thrown(() => c.EncryptFile(Path.Combine(work, "a\0.bak"), 0, "secret-key"));
            Check(e is ArgumentException, "a zero character in a file name is refused");
            // A name outside ASCII reaches the system as its UTF-8 bytes.
            string accented = Path.Combine(work, "d\u00e9j\u00e0.bin");
            File.WriteAllBytes(accented, Pattern(16, 4));
            c.IV = new byte[] { 1, 2, 3, 4, 5, 6, 7, 8 };
            c.EncryptFile(accented, 0, "secret-key");
            Check(File.ReadAllBytes(accented).Length == 24, "a file name outside ASCII");
            Check(Directory.GetFiles(work, "d*j*.bin").Length == 1, "one file of that name");
            e = Thrown(() => c.EncryptBuffer(new byte[16], 10, 8, new byte[8]));
            Check(e is ArgumentOutOfRangeException, "a range outside the array is refused");
            e = Thrown(() => c.EncryptStream(null, "secret-key"));
            Check(e is ArgumentNullException, "a null stream");
            // A stream that throws: the library's read error, with the stream's exception inside.
            c.IV = new byte[] { 1, 2, 3, 4, 5, 6, 7, 8 };
            e = Thrown(() => c.EncryptStream(new FailingStream(Pattern(16, 2)), "secret-key"));
            Check(e is NorvaneReadException && e.InnerException is IOException &&
                  e.Message.Contains("the disk went away"), "a failing stream: " + (e == null ? "" : e.Message));
            // A non-ASCII character stays outside the line's alphabet (it would be "?", inside it).
            string line = c.EncryptString("abcdefghij", "secret-key");
            string marked = line.Insert(line.IndexOf('.') + 5, "\u00e9");
            Check(Encoding.ASCII.GetString(c.DecryptText(marked, "secret-key", true)) == "abcdefghij",
                  "a filtered line with a non-ASCII character");
        }
        using (Blowfish b = new Blowfish())
        {
            Exception e = Thrown(() => b.EncryptCbc(Pattern(8, 3)));
            Check(e != null && e.Message == "Blowfish: Not initialized", "an unkeyed Blowfish");
            b.Init(Pattern(16, 3));
            e = Thrown(() => b.EncryptEcb(Pattern(12, 3)));
            Check(e is ArgumentException, "ECB blocks of 12 bytes are refused");
            e = Thrown(() => b.Init(Pattern(16, 3), new byte[7]));
            Check(e is ArgumentException, "an IV of 7 bytes is refused");
            // One chaining vector: continuing it in the same direction is the one call on the
            // whole, another direction or mode without Reset is refused.
            byte[] whole = b.EncryptCbc(Pattern(16, 5));
            b.Reset();
            byte[] first = b.EncryptCbc(Slice(Pattern(16, 5), 0, 8)), second = b.EncryptCbc(Slice(Pattern(16, 5), 8, 8));
            Check(Hex(first) + Hex(second) == Hex(whole), "CBC continued over two calls");
            e = Thrown(() => b.DecryptCbc(whole));
            Check(e is InvalidOperationException, "deciphering a CBC encipherment's chain");
            Check(Thrown(() => b.EncryptCfb8(whole)) is InvalidOperationException, "CFB8 on a CBC chain");
            b.Reset();
            Check(Same(b.DecryptCbc(whole), Pattern(16, 5)), "after Reset the other direction works");
        }
        using (Sha1 h = new Sha1())
        {
            h.Update("abc");
            byte[] before = h.Final();
            Exception e = Thrown(() => h.Final());
            Check(e != null && e.Message == "SHA1: Not initialized", "Final twice");
            h.Init();
            h.Update("abc");
            Check(Same(h.Final(), before), "Init starts a new message");
        }
        // Disposed objects refuse further use instead of reaching a freed handle.
        Sha1 disposed = new Sha1();
        disposed.Dispose();
        disposed.Dispose();
        Check(Thrown(() => disposed.Update("x")) is ObjectDisposedException, "a disposed hash");
        Check(Library.Name.StartsWith("norvane", StringComparison.Ordinal), "the library has a name");
        Check(Library.LoadedApiVersion >= Library.ApiVersion, "the interface version");
        Check(Thrown(() => Library.TableCell(256, 0)) is NorvaneInvalidArgumentException, "table row 256");
    }

    // ---- Round trips through files that the tool reads and writes ----

    private const string RoundKey = "csharp-round-trip";
    private static readonly byte[] RoundIV = { 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88 };
    private static readonly string[] ModeNames = { "ofb", "ecb", "cfb", "cbc" };

    private static int Tool(params string[] args)
    {
        ProcessStartInfo start = new ProcessStartInfo(tool);
        StringBuilder line = new StringBuilder();
        foreach (string a in args)
            line.Append(line.Length == 0 ? "" : " ").Append('"').Append(a).Append('"');
        start.Arguments = line.ToString();
        start.UseShellExecute = false;
        using (Process p = Process.Start(start))
        {
            p.WaitForExit();
            return p.ExitCode;
        }
    }

    // The byte form of docs/norvane.md before enciphering: the header (version 1, the length,
    // the mode, three zero bytes) and the text filled with zeros to whole blocks. The binding
    // enciphers it in place from byte 12 on, which appends the IV in a chained mode.
    private static byte[] ByteFormBeforeEnciphering(byte[] text, int mode)
    {
        byte[] b = new byte[12 + (text.Length + 7) / 8 * 8];
        b[0] = 1;
        b[4] = (byte)text.Length;
        b[5] = (byte)(text.Length >> 8);
        b[6] = (byte)(text.Length >> 16);
        b[7] = (byte)(text.Length >> 24);
        b[8] = (byte)mode;
        Array.Copy(text, 0, b, 12, text.Length);
        return b;
    }

    private static void TestToolRoundTrips()
    {
        string keyFile = Path.Combine(work, "key.txt"), plain = Path.Combine(work, "plain.bin");
        string ours = Path.Combine(work, "ours.nv"), theirs = Path.Combine(work, "theirs.nv");
        string back = Path.Combine(work, "back.bin");
        File.WriteAllBytes(keyFile, Encoding.ASCII.GetBytes(RoundKey));
        int[] sizes = { 0, 13, 64, 70000 };
        for (int mode = 0; mode < 4; ++mode)
        {
            foreach (int size in sizes)
            {
                string name = ModeNames[mode] + ", " + size + " bytes";
                byte[] text = Pattern(size, mode * 10 + size % 7);
                File.WriteAllBytes(plain, text);
                // The binding's byte form, read by the tool.
                File.WriteAllBytes(ours, ByteFormBeforeEnciphering(text, mode));
                using (Cipher c = new Cipher((Mode)mode))
                {
                    if (mode != (int)Mode.ECB)
                        c.IV = RoundIV;
                    if (size > 0)
                        c.EncryptFile(ours, 12, RoundKey);
                }
                File.Delete(back);
                Check(Tool("decrypt", "--key-file", keyFile, "-q", "-o", back, ours) == 0,
                      "the tool deciphers the binding's file: " + name);
                Check(File.Exists(back) && Same(File.ReadAllBytes(back), text), "the tool restores the text: " + name);
                // The tool's byte form (the same bytes for the same IV), read by the binding.
                int status = mode == (int)Mode.ECB
                    ? Tool("encrypt", "--mode", "ecb", "--key-file", keyFile, "-q", "-o", theirs, plain)
                    : Tool("encrypt", "--mode", ModeNames[mode], "--iv", "1122334455667788", "--key-file", keyFile,
                           "-q", "-o", theirs, plain);
                Check(status == 0, "the tool enciphers: " + name);
                byte[] sealedBytes = File.ReadAllBytes(theirs);
                Check(Same(sealedBytes, File.ReadAllBytes(ours)), "the same byte form as the tool: " + name);
                using (Cipher c = new Cipher((Mode)sealedBytes[8]))
                {
                    if (size > 0)
                        c.DecryptFile(theirs, 12, RoundKey);
                }
                Check(Same(Slice(File.ReadAllBytes(theirs), 12, size), text),
                      "the binding deciphers the tool's file: " + name);
                // The printable line both ways (the library's line for the empty text is empty,
                // which the tool does not take for a line; the tool's own is read below).
                string line;
                using (Cipher c = new Cipher((Mode)mode))
                {
                    if (mode != (int)Mode.ECB)
                        c.IV = RoundIV;
                    line = c.EncryptString(text, Encoding.ASCII.GetBytes(RoundKey));
                }
                if (size > 0)
                {
                    File.WriteAllText(ours, line + "\n");
                    File.Delete(back);
                    Check(Tool("decrypt", "--key-file", keyFile, "-q", "-o", back, ours) == 0,
                          "the tool reads the binding's line: " + name);
                    Check(File.Exists(back) && Same(File.ReadAllBytes(back), text),
                          "the tool restores the line's text: " + name);
                }
                Check(Tool("encrypt", "--armor", "--mode", ModeNames[mode], "--key-file", keyFile, "-q", "-o", theirs,
                           plain) == 0,
                      "the tool writes a line: " + name);
                string written = File.ReadAllText(theirs);
                Check(written.StartsWith("EHeader:", StringComparison.Ordinal) && written.EndsWith("\n"),
                      "one line: " + name);
                if (size > 0)
                {
                    using (Cipher c = new Cipher())
                    {
                        Check(Same(c.DecryptText(written, RoundKey, true), text),
                              "the binding reads the tool's line: " + name);
                        Check((int)c.Mode == mode, "the line's mode: " + name);
                    }
                }
            }
        }
    }

    private static int Main(string[] args)
    {
        if (args.Length != 4)
        {
            Console.WriteLine("usage: NorvaneTest.exe VECTORS REFERENCE TOOL WORK");
            return 2;
        }
        tool = args[2];
        work = args[3];
        Directory.CreateDirectory(work);
        Console.WriteLine("library: " + Library.Name + " " + Library.PackageVersion);
        try
        {
            TestSha1Vectors(args[0]);
            TestBlowfishVectors(args[0]);
            TestOwnCipherKnownAnswers();
            TestReference(args[1]);
            TestErrors();
            TestToolRoundTrips();
        }
        catch (Exception e)
        {
            Check(false, "unexpected " + e);
        }
        Console.WriteLine(passed + " passed, " + failed + " failed");
        return failed == 0 ? 0 : 1;
    }
}
