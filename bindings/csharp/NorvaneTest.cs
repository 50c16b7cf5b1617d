// Known answers and tool round trips through the C# binding.
//
//   NorvaneTest.exe VECTORS REFERENCE TOOL WORK
//     VECTORS    the folder of sha1.txt, blowfish-ecb.txt, blowfish-cbc.txt and the table of
//                format verdicts format_policy.tsv (tests/data)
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
using System.Threading;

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
        string vesk = Library.CpuPath(CpuAlgorithm.Vesk), sha1 = Library.CpuPath(CpuAlgorithm.Sha1);
        string blowfish = Library.CpuPath(CpuAlgorithm.Blowfish);
        Check(vesk == "scalar-lanes" || vesk == "avx2-gathers" || vesk == "avx512-gathers", "the own cipher's path: " + vesk);
        Check(sha1 == "portable" || sha1 == "ssse3" || sha1 == "avx2" || sha1 == "sha-ni" ||
                  sha1 == "armv8-sha1",
              "SHA-1's path: " + sha1);
        Check(blowfish == "generic" || blowfish == "bmi", "Blowfish's path: " + blowfish);
        Check(Library.CpuPath((CpuAlgorithm)3) == "", "no path of an unknown algorithm");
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

    // The tool enciphers plain into target in mode, as a line when armor, with the tests' IV
    // in a chained mode.
    private static int ToolEncrypt(int mode, bool armor, string keyFile, string target, string plain)
    {
        List<string> args = new List<string> { "encrypt" };
        if (armor)
            args.Add("--armor");
        args.AddRange(new[] { "--mode", ModeNames[mode] });
        if (mode != (int)Mode.ECB)
            args.AddRange(new[] { "--iv", "1122334455667788" });
        args.AddRange(new[] { "--key-file", keyFile, "-q", "-o", target, plain });
        return Tool(args.ToArray());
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
                byte[] text = Pattern(size, mode * 10 + size % 7);
                File.WriteAllBytes(plain, text);
                foreach (Form form in new[] { Form.Bytes, Form.Line })
                {
                    string name = form + ", " + ModeNames[mode] + ", " + size + " bytes";
                    // The binding's file, read by the tool.
                    Codec.EncryptFile(plain, ours, form, (Mode)mode, mode == (int)Mode.ECB ? null : RoundIV, RoundKey);
                    byte[] written = File.ReadAllBytes(ours);
                    Check(written.Length == Codec.Size(form, (Mode)mode, size), "the size that the codec announces: " + name);
                    File.Delete(back);
                    Check(Tool("decrypt", "--key-file", keyFile, "-q", "-o", back, ours) == 0,
                          "the tool deciphers the binding's file: " + name);
                    Check(File.Exists(back) && Same(File.ReadAllBytes(back), text), "the tool restores the text: " + name);
                    // The tool's file for the same IV is the same bytes (the tool ends a line
                    // with a line break), and the binding reads it.
                    Check(ToolEncrypt(mode, form == Form.Line, keyFile, theirs, plain) == 0, "the tool enciphers: " + name);
                    byte[] expected = written;
                    if (form == Form.Line)
                    {
                        Array.Resize(ref expected, expected.Length + 1);
                        expected[expected.Length - 1] = (byte)'\n';
                    }
                    Check(Same(File.ReadAllBytes(theirs), expected), "the same file as the tool's: " + name);
                    File.Delete(back);
                    Codec.DecryptFile(theirs, back, RoundKey);
                    Check(Same(File.ReadAllBytes(back), text), "the binding deciphers the tool's file: " + name);
                }
                // The string format of the front end against the tool's line: the library's
                // line for the empty text is empty, which the tool reads as no line.
                if (size == 0)
                    continue;
                string what = ModeNames[mode] + ", " + size + " bytes";
                string line;
                using (Cipher c = new Cipher((Mode)mode))
                {
                    if (mode != (int)Mode.ECB)
                        c.IV = RoundIV;
                    line = c.EncryptString(text, Encoding.ASCII.GetBytes(RoundKey));
                }
                File.WriteAllText(ours, line + "\n");
                File.Delete(back);
                Check(Tool("decrypt", "--key-file", keyFile, "-q", "-o", back, ours) == 0,
                      "the tool reads the binding's string: " + what);
                Check(File.Exists(back) && Same(File.ReadAllBytes(back), text), "the tool restores the string's text: " + what);
                Check(ToolEncrypt(mode, true, keyFile, theirs, plain) == 0, "the tool writes a line: " + what);
                using (Cipher c = new Cipher())
                {
                    Check(Same(c.DecryptText(File.ReadAllText(theirs), RoundKey, true), text),
                          "DecryptText reads the tool's line: " + what);
                    Check((int)c.Mode == mode, "the line's mode: " + what);
                }
            }
        }
    }

    // ---- The codec's classes ----

    private static byte[] RoundKeyBytes { get { return Encoding.ASCII.GetBytes(RoundKey); } }

    private static byte[] Concat(List<byte[]> parts)
    {
        MemoryStream all = new MemoryStream();
        foreach (byte[] p in parts)
            all.Write(p, 0, p.Length);
        return all.ToArray();
    }

    // The whole output of a writer fed in pieces of piece bytes.
    private static byte[] WriteInPieces(Form form, Mode mode, byte[] text, int piece)
    {
        List<byte[]> parts = new List<byte[]>();
        using (FormWriter w = new FormWriter(form, mode, mode == Mode.ECB ? null : RoundIV, RoundKeyBytes, text.Length))
        {
            for (int at = 0; at < text.Length; at += piece)
                parts.Add(w.Update(Slice(text, at, Math.Min(piece, text.Length - at))));
            parts.Add(w.Finish());
        }
        return Concat(parts);
    }

    // The same into one array through the calls with an offset, each given exactly its bound.
    private static byte[] WriteIntoArray(Form form, Mode mode, byte[] text, int piece)
    {
        using (FormWriter w = new FormWriter(form, mode, mode == Mode.ECB ? null : RoundIV, RoundKeyBytes, text.Length))
        {
            byte[] output = new byte[Codec.Size(form, mode, text.Length)];
            int done = 0;
            for (int at = 0; at < text.Length; at += piece)
            {
                int count = Math.Min(piece, text.Length - at);
                byte[] room = new byte[w.UpdateBound(count)];
                int n = w.Update(text, at, count, room, 0);
                Array.Copy(room, 0, output, done, n);
                done += n;
            }
            byte[] last = new byte[w.FinishBound + 3];
            int tail = w.Finish(last, 3);
            Array.Copy(last, 3, output, done, tail);
            Check(done + tail == output.Length, "a writer gives out the announced size");
            return output;
        }
    }

    // The text of a reader fed input in pieces of piece bytes, its tail handed in first.
    private static byte[] ReadInPieces(Form form, byte[] input, int piece, string key)
    {
        List<byte[]> parts = new List<byte[]>();
        using (FormReader r = new FormReader(form, Encoding.UTF8.GetBytes(key)))
        {
            r.SetTail(input);
            for (int at = 0; at < input.Length; at += piece)
                parts.Add(r.Update(Slice(input, at, Math.Min(piece, input.Length - at))));
            r.Finish();
        }
        return Concat(parts);
    }

    // A stream that cannot seek, as a pipe.
    private sealed class PipeStream : MemoryStream
    {
        public PipeStream(byte[] data) : base(data) { }
        public override bool CanSeek { get { return false; } }
        public override long Seek(long offset, SeekOrigin origin) { throw new NotSupportedException("a pipe"); }
        public override long Length { get { throw new NotSupportedException("a pipe"); } }
        public override long Position
        {
            get { throw new NotSupportedException("a pipe"); }
            set { throw new NotSupportedException("a pipe"); }
        }
    }

    private static void TestCodec()
    {
        byte[] text = Pattern(1000, 9);
        foreach (Form form in new[] { Form.Bytes, Form.Line })
        {
            for (int m = 0; m < 4; ++m)
            {
                Mode mode = (Mode)m;
                string name = form + "/" + Codec.ModeName(mode);
                MemoryStream target = new MemoryStream();
                Codec.EncryptStream(new PipeStream(text), text.Length, target, form, mode,
                                    mode == Mode.ECB ? null : RoundIV, RoundKeyBytes);
                byte[] whole = target.ToArray();
                Check(whole.Length == Codec.Size(form, mode, text.Length), "EncryptStream gives the announced size: " + name);
                Check(Same(WriteInPieces(form, mode, text, 7), whole), "a writer in pieces of 7: " + name);
                Check(Same(WriteIntoArray(form, mode, text, 100), whole), "a writer into arrays: " + name);
                Check(Same(ReadInPieces(form, whole, 5, RoundKey), text), "a reader in pieces of 5: " + name);
                target = new MemoryStream();
                Codec.DecryptStream(new MemoryStream(whole), target, RoundKeyBytes);
                Check(Same(target.ToArray(), text), "DecryptStream gives the text: " + name);
                // Without seeking, a chained mode's IV cannot be read first.
                Exception e = Thrown(() => Codec.DecryptStream(new PipeStream(whole), new MemoryStream(), RoundKeyBytes));
                Check(mode == Mode.ECB ? e == null
                                       : e is NorvaneFormatSequenceException &&
                                             e.Message ==
                                                 "the source cannot seek, and the IV of a chained mode lies behind the data: give a source that can seek",
                      "a source that cannot seek: " + name + " " + (e == null ? "" : e.Message));
                Check(Codec.GuessForm(whole) == form, "GuessForm: " + name);
                Check(Codec.ModeFromName(Codec.ModeName(mode)) == mode, "mode names: " + name);
                Check(Codec.IsChained(mode) == (mode != Mode.ECB), "IsChained: " + name);
            }
        }

        // The byte form's IV handed in after its header: where it lies is the header's answer.
        byte[] sealedText = WriteInPieces(Form.Bytes, Mode.CFB, text, 1000);
        using (FormReader r = new FormReader(Form.Bytes, RoundKeyBytes))
        {
            FormHeader h;
            Check(!r.TryGetHeader(out h) && h == null, "no header before the input");
            List<byte[]> parts = new List<byte[]> { r.Update(Slice(sealedText, 0, NativeMethods.NV_FORM_HEADER_SIZE)) };
            Check(r.TryGetHeader(out h) && h.Mode == Mode.CFB && h.TextLength == 1000 && h.NeedsIV &&
                  h.IVOffset == sealedText.Length - 8, "the header read");
            r.SetIV(Slice(sealedText, (int)h.IVOffset, 8));
            int rest = sealedText.Length - NativeMethods.NV_FORM_HEADER_SIZE;
            byte[] output = new byte[r.UpdateBound(rest) + 2];
            int n = r.Update(sealedText, NativeMethods.NV_FORM_HEADER_SIZE, rest, output, 2);
            parts.Add(Slice(output, 2, n));
            r.Finish();
            Check(Same(Concat(parts), text), "a reader given the IV after the header");
        }

        Exception x = Thrown(() => ReadInPieces(Form.Bytes, WriteInPieces(Form.Bytes, Mode.CBC, Pattern(13, 1), 13), 13,
                                                "another key"));
        Check(x is NorvaneFormatFillException &&
              x.Message == "wrong key or corrupt input: the fill bytes of the last block did not decipher to zero",
              "a wrong key: " + (x == null ? "" : x.Message));

        // A writer takes exactly the announced text, and is spent after a failure.
        using (FormWriter w = new FormWriter(Form.Bytes, Mode.ECB, null, RoundKeyBytes, 8))
        {
            Check(Thrown(() => w.Update(Pattern(9, 1))) is NorvaneFormatSequenceException, "more text than announced");
            Check(Thrown(() => w.Update(Pattern(8, 1))) is NorvaneFormatSequenceException, "a spent writer");
        }
        using (FormWriter w = new FormWriter(Form.Line, Mode.ECB, null, RoundKeyBytes, 8))
        {
            w.Update(Pattern(7, 1));
            x = Thrown(() => w.Finish());
            Check(x is NorvaneFormatSequenceException && x.Message == "less text than announced",
                  "less text than announced");
            Check(Thrown(() => w.Finish()) is NorvaneFormatSequenceException, "a spent writer's Finish");
        }
        using (FormWriter w = new FormWriter(Form.Line, Mode.ECB, null, RoundKeyBytes, 8))
        {
            byte[] small = new byte[w.UpdateBound(8) - 1];
            Check(Thrown(() => w.Update(Pattern(8, 1), 0, 8, small, 0)) is NorvaneBufferTooSmallException,
                  "a buffer below the bound");
            Check(Thrown(() => w.Update(Pattern(8, 1), 0, 8, new byte[0], 0)) is NorvaneBufferTooSmallException,
                  "no room at all");
            // Nothing was taken: the writer goes on.
            Check(w.Update(Pattern(8, 1)).Length + w.Finish().Length == Codec.Size(Form.Line, Mode.ECB, 8),
                  "the writer after a buffer below the bound");
        }
        Check(Thrown(() => new FormWriter(Form.Bytes, Mode.CBC, null, RoundKeyBytes, 8)) is NorvaneInvalidArgumentException,
              "a chained mode without an IV");
        Check(Thrown(() => new FormWriter(Form.Bytes, Mode.CBC, new byte[7], RoundKeyBytes, 8)) is ArgumentException,
              "an IV of 7 bytes");
        x = Thrown(() => new FormWriter(Form.Bytes, Mode.ECB, null, Encoding.ASCII.GetBytes("short"), 8));
        Check(x != null && x.Message == "WARNING!: Zavidiz Cypher requires a key of at least six characters.",
              "a writer's short key");
        FormReader disposed = new FormReader(Form.Line, RoundKeyBytes);
        disposed.Dispose();
        Check(Thrown(() => disposed.Finish()) is ObjectDisposedException, "a disposed reader");

        // Sizes, names and forms that do not exist.
        x = Thrown(() => Codec.Size(Form.Bytes, Mode.ECB, NativeMethods.NV_MAX_BYTE_FORM_TEXT + 1));
        Check(x is NorvaneFormatTooLongException && StatusOf(x) == -25, "a text too long for the byte form");
        Check(Codec.Size(Form.Line, Mode.ECB, NativeMethods.NV_MAX_LINE_TEXT) > NativeMethods.NV_MAX_LINE_TEXT,
              "the longest line text has a size");
        Check(Thrown(() => Codec.ModeFromName("xts")) is NorvaneInvalidArgumentException, "an unknown mode name");
        Check(Thrown(() => Codec.ModeFromName("ecb\0x")) is ArgumentException, "a mode name with a zero character");
        Check(Thrown(() => Codec.IsChained((Mode)4)) is NorvaneInvalidArgumentException, "IsChained of mode 4");
        Check(Thrown(() => Codec.ModeName((Mode)(-1))) is ArgumentOutOfRangeException, "the name of mode -1");
        Check(Thrown(() => Codec.GuessForm(Encoding.ASCII.GetBytes("hello"))) is NorvaneFormatUnknownException,
              "GuessForm of a text");

        // Files: a missing source, the source as its own target, a failing stream.
        string path = Path.Combine(work, "codec.bin"), back = Path.Combine(work, "codec.back");
        x = Thrown(() => Codec.DecryptFile(path + ".missing", back, RoundKey));
        Check(x is NorvaneFileOpenException && x.Message.Contains("codec.bin.missing"), "a missing source");
        byte[] data = Pattern(20, 3);
        File.WriteAllBytes(path, data);
        x = Thrown(() => Codec.EncryptFile(path, path, Form.Bytes, Mode.ECB, null, RoundKey));
        Check(x is NorvaneInvalidArgumentException && Same(File.ReadAllBytes(path), data),
              "the source as its own target is refused and left as it was");
        Check(Thrown(() => Codec.EncryptFile(path, back + "\0x", Form.Bytes, Mode.ECB, null, RoundKey)) is ArgumentException,
              "a zero character in a target name");
        x = Thrown(() => Codec.EncryptStream(new FailingStream(data), data.Length, new MemoryStream(), Form.Line, Mode.ECB,
                                             null, RoundKeyBytes));
        Check(x is NorvaneReadException && x.InnerException is IOException && x.Message.Contains("the disk went away"),
              "a failing source stream: " + (x == null ? "" : x.Message));
    }

    // Every status code throws its class, with the code in Status.
    private static void TestStatusClasses()
    {
        Type[] classes = {
            typeof(NorvaneException), typeof(NorvaneConvertException), typeof(NorvaneStreamException),
            typeof(NorvaneReadException), typeof(NorvaneWriteException), typeof(NorvaneFileOpenException),
            typeof(NorvaneFileCreateException), typeof(NorvaneOutOfMemoryException),
            typeof(NorvaneInvalidArgumentException), typeof(NorvaneBufferTooSmallException),
            typeof(NorvaneMinSizeException), typeof(NorvaneModSizeException), typeof(NorvaneCipherFailureException),
            typeof(NorvaneFileException), typeof(NorvaneUnknownException), typeof(NorvaneFormatVersionException),
            typeof(NorvaneFormatModeException), typeof(NorvaneFormatReservedException),
            typeof(NorvaneFormatLengthException), typeof(NorvaneFormatTruncatedException),
            typeof(NorvaneFormatTrailingException), typeof(NorvaneFormatFillException),
            typeof(NorvaneFormatLineHeaderException), typeof(NorvaneFormatLineSizeException),
            typeof(NorvaneFormatTooLongException), typeof(NorvaneFormatSequenceException),
            typeof(NorvaneFormatUnknownException), typeof(NorvaneDigestMismatchException),
        };
        for (int code = 1; code <= classes.Length + 1; ++code)
        {
            int status = -code;
            Exception e = Thrown(() => Library.Check(status));
            Type expected = code <= classes.Length ? classes[code - 1] : typeof(NorvaneUnknownException);
            Check(e != null && e.GetType() == expected && StatusOf(e) == status,
                  Library.StatusName(status) + " throws " + expected.Name);
            if (code >= 16 && code <= 27)
                Check(e is NorvaneFormatException, Library.StatusName(status) + " is a NorvaneFormatException");
        }
    }

    // ---- Whole files: what confirmed the key, the expected digest, the target kept ----

    private static void TestKeyCheck()
    {
        string plain = Path.Combine(work, "check.plain"), form = Path.Combine(work, "check.nv");
        string target = Path.Combine(work, "check.target");
        byte[] old = Encoding.ASCII.GetBytes("the target's old content");
        foreach (int size in new[] { 0, 9, 16, 65537 })
        {
            string name = size + " bytes";
            byte[] text = Pattern(size, 5), digest = Sha1.Digest(text), other = Sha1.Digest(Pattern(3, 1));
            KeyCheck byFill = size % 8 != 0 ? KeyCheck.Fill : KeyCheck.Unchecked;
            File.WriteAllBytes(plain, text);
            Codec.EncryptFile(plain, form, Form.Bytes, Mode.CBC, RoundIV, RoundKey);
            Check(Codec.DecryptFile(form, target, RoundKey) == byFill && Same(File.ReadAllBytes(target), text),
                  "DecryptFile says what the fill confirmed: " + name);
            Check(Codec.DecryptFile(form, target, RoundKey, digest) == KeyCheck.Digest,
                  "DecryptFile with the expected digest: " + name);
            Check(Codec.DecryptStream(new MemoryStream(File.ReadAllBytes(form)), new MemoryStream(), RoundKeyBytes) ==
                      byFill,
                  "DecryptStream says what the fill confirmed: " + name);
            using (FormReader r = new FormReader(Form.Bytes, RoundKeyBytes))
            {
                byte[] whole = File.ReadAllBytes(form);
                Check(Thrown(() => { KeyCheck k = r.KeyCheck; }) is NorvaneFormatSequenceException,
                      "no key check before Finish: " + name);
                r.SetTail(whole);
                r.Update(whole);
                r.Finish();
                Check(r.KeyCheck == byFill, "FormReader.KeyCheck: " + name);
            }
            // A digest that does not match, under the right key or a wrong one, keeps the target.
            foreach (string key in new[] { RoundKey, RoundKey + "x" })
            {
                File.WriteAllBytes(target, old);
                Exception e = Thrown(() => Codec.DecryptFile(form, target, key, other));
                Check((e is NorvaneDigestMismatchException || (e is NorvaneFormatFillException && key != RoundKey)) &&
                          Same(File.ReadAllBytes(target), old),
                      "a digest mismatch keeps the target: " + name + " " + (e == null ? "none" : e.Message));
            }
            Exception e0 = Thrown(() => Codec.DecryptStream(new MemoryStream(File.ReadAllBytes(form)), new MemoryStream(),
                                                  RoundKeyBytes, other));
            Check(e0 is NorvaneDigestMismatchException, "DecryptStream with another digest: " + name);
        }
        Check(Thrown(() => Codec.DecryptFile(form, target, RoundKey, new byte[19])) is ArgumentException,
              "an expected SHA-1 of 19 bytes");
        // Keys and IVs are checked before the target is touched.
        File.WriteAllBytes(target, old);
        Check(Thrown(() => Codec.DecryptFile(form, target, "short")) is NorvaneException &&
                  Same(File.ReadAllBytes(target), old),
              "DecryptFile with a short key keeps the target");
        Check(Thrown(() => Codec.EncryptFile(plain, target, Form.Bytes, Mode.CBC, new byte[8], RoundKey)) is
                      NorvaneException &&
                  Same(File.ReadAllBytes(target), old),
              "EncryptFile with an all-zero IV keeps the target");
    }

    // ---- One object on several threads, and the parameters that misuse names ----

    // Eight threads update one hash: the lock makes them take turns, so the digest is the one
    // of all their pieces (all alike, so their order does not matter) and nothing corrupts.
    private static void TestSharedSha1()
    {
        const int threads = 8, rounds = 4000;
        byte[] piece = Pattern(64, 3);
        Exception failure = null;
        using (Sha1 shared = new Sha1())
        {
            Thread[] all = new Thread[threads];
            for (int t = 0; t < threads; ++t)
            {
                all[t] = new Thread(() =>
                {
                    try
                    {
                        for (int i = 0; i < rounds; ++i)
                        {
                            shared.Update(piece);
                            if (i % 500 == 0)
                                shared.Clone().Dispose();
                        }
                    }
                    catch (Exception e)
                    {
                        failure = e;
                    }
                });
                all[t].Start();
            }
            foreach (Thread t in all)
                t.Join();
            Check(failure == null, "eight threads on one Sha1: " + failure);
            byte[] whole = new byte[threads * rounds * piece.Length];
            for (int i = 0; i < threads * rounds; ++i)
                Array.Copy(piece, 0, whole, i * piece.Length, piece.Length);
            Check(Same(shared.Final(), Sha1.Digest(whole)), "eight threads on one Sha1 give the digest of all pieces");
        }
    }

    private static void TestArgumentNames()
    {
        using (FormWriter w = new FormWriter(Form.Line, Mode.ECB, null, RoundKeyBytes, 8))
        {
            Exception e = Thrown(() => w.UpdateBound(int.MaxValue));
            ArgumentOutOfRangeException range = e as ArgumentOutOfRangeException;
            Check(range != null && range.ParamName == "count", "FormWriter.UpdateBound(int.MaxValue): " + e);
            e = Thrown(() => w.Update(new byte[8], 0, 8, null, 0));
            Check(e is ArgumentNullException && ((ArgumentNullException)e).ParamName == "output",
                  "FormWriter.Update with a null output names it: " + e);
            e = Thrown(() => w.Update(null, 0, 0, new byte[64], 0));
            Check(e is ArgumentNullException && ((ArgumentNullException)e).ParamName == "text",
                  "FormWriter.Update with a null text names it: " + e);
            e = Thrown(() => w.Finish(null, 0));
            Check(e is ArgumentNullException && ((ArgumentNullException)e).ParamName == "output",
                  "FormWriter.Finish with a null output names it: " + e);
        }
        using (FormReader r = new FormReader(Form.Line, RoundKeyBytes))
        {
            Exception e = Thrown(() => r.UpdateBound(int.MaxValue));
            Check(e is ArgumentOutOfRangeException && ((ArgumentOutOfRangeException)e).ParamName == "count",
                  "FormReader.UpdateBound(int.MaxValue): " + e);
            e = Thrown(() => r.Update(new byte[8], 0, 8, null, 0));
            Check(e is ArgumentNullException && ((ArgumentNullException)e).ParamName == "output",
                  "FormReader.Update with a null output names it: " + e);
            e = Thrown(() => r.Update(null, 0, 0, new byte[64], 0));
            Check(e is ArgumentNullException && ((ArgumentNullException)e).ParamName == "input",
                  "FormReader.Update with a null input names it: " + e);
        }
    }

    // ---- The one table of format verdicts (tests/data/format_policy.tsv) ----

    // The verdict of one way of deciphering: "NV_OK" and the text, or the status name and the
    // message of the exception, which must be the class of its code.
    private static void Verdict(string way, Exception e, byte[] text, string[] row)
    {
        string name, message, hex;
        if (e == null)
        {
            name = "NV_OK";
            message = "-";
            hex = text.Length == 0 ? "-" : Hex(text);
        }
        else
        {
            NorvaneException n = e as NorvaneException;
            name = n == null ? e.GetType().Name : n.StatusName;
            message = e.Message;
            hex = row[5];
            Check(e is NorvaneFormatException, row[0] + " (" + way + "): a codec class, not " + e.GetType().Name);
        }
        Check(name == row[3] && message == row[4] && hex == row[5],
              row[0] + " (" + way + "): got " + name + " \"" + message + "\" " + hex + ", expected " + row[3] + " \"" +
              row[4] + "\" " + row[5]);
    }

    private static void TestPolicy(string path)
    {
        string inFile = Path.Combine(work, "policy.in"), outFile = Path.Combine(work, "policy.out");
        int rows = 0;
        foreach (string line in File.ReadAllLines(path))
        {
            if (line.Length == 0 || line[0] == '#')
                continue;
            string[] row = line.Split('\t');
            if (row.Length != 6)
            {
                Check(false, "a policy row of 6 columns: " + line);
                continue;
            }
            ++rows;
            byte[] input = FromHex(row[2]), key = Encoding.UTF8.GetBytes(row[1]);
            // Whole, from a stream that can seek.
            MemoryStream target = new MemoryStream();
            Exception e = Thrown(() => Codec.DecryptStream(new MemoryStream(input), target, key));
            Verdict("stream", e, target.ToArray(), row);
            // Whole, from a file by name to another.
            File.WriteAllBytes(inFile, input);
            e = Thrown(() => Codec.DecryptFile(inFile, outFile, key));
            Verdict("file", e, e == null ? File.ReadAllBytes(outFile) : null, row);
            // A reader of the guessed form, in pieces of one byte.
            byte[] text = null;
            e = Thrown(() => { text = ReadInPieces(Codec.GuessForm(input, 0, Math.Min(64, input.Length)), input, 1,
                                                   row[1]); });
            Verdict("reader in pieces of 1", e, text, row);
        }
        Check(rows >= 20, "the policy table has its rows (" + rows + ")");
    }

    // Each algorithm's portable path can be forced and is then reported; an unknown name is
    // refused and changes nothing; null gives the start choice back. The tests run without
    // NORVANE_CPU_DISABLE and NORVANE_CPU_PATH, so nothing is refused.
    private static void TestCpuPaths()
    {
        string[][] paths = { new[] { "scalar-lanes", "avx2-gathers", "avx512-gathers" },
                             new[] { "portable", "sha-ni" }, new[] { "generic", "bmi" } };
        for (int a = 0; a < paths.Length; ++a)
        {
            CpuAlgorithm algorithm = (CpuAlgorithm)a;
            string start = Library.CpuPath(algorithm);
            Library.SetCpuPath(algorithm, paths[a][0]);
            Check(Library.CpuPath(algorithm) == paths[a][0], "forced " + paths[a][0]);
            Check(Thrown(() => Library.SetCpuPath(algorithm, "bogus")) is NorvaneInvalidArgumentException,
                  "an unknown path of " + algorithm);
            Check(Library.CpuPath(algorithm) == paths[a][0], "a refused name changes nothing");
            Library.SetCpuPath(algorithm, null);
            Check(Library.CpuPath(algorithm) == start, "the start choice back");
        }
        Check(Thrown(() => Library.SetCpuPath((CpuAlgorithm)3, "portable")) is NorvaneInvalidArgumentException,
              "an unknown algorithm");
        Check(Library.CpuNamesRefused == "", "nothing refused");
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
            TestCpuPaths();
            TestStatusClasses();
            TestCodec();
            TestKeyCheck();
            TestSharedSha1();
            TestArgumentNames();
            TestPolicy(Path.Combine(args[0], "format_policy.tsv"));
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
