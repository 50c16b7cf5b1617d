// The C# binding at work: a text enciphered to one printable line and back, its SHA-1
// digest, a Blowfish round trip, and a failure with the library's own message.
using System;
using System.Text;

using Norvane;

internal static class Example
{
    private static void Main()
    {
        const string text = "Meet me at the usual place at ten.";
        const string key = "correct horse battery";
        byte[] iv = { 0x5a, 0x17, 0xc3, 0x08, 0x9e, 0x41, 0xd2, 0x6b }; // random in real use, never all zero

        Console.WriteLine(Library.Name + " " + Library.PackageVersion);
        using (Cipher cipher = new Cipher(Mode.CBC, iv))
        {
            string line = cipher.EncryptString(text, key);
            Console.WriteLine("line: " + line);
            // Reading it back needs only the key; the mode and IV travel in the line.
            Console.WriteLine("text: " + Encoding.UTF8.GetString(cipher.DecryptText(line, key)));
            try
            {
                cipher.EncryptString(text, "short");
            }
            catch (NorvaneException e)
            {
                Console.WriteLine("short key: " + e.StatusName + " (" + e.Message + ")");
            }
        }

        Console.WriteLine("sha1: " + BitConverter.ToString(Sha1.Digest(text)).Replace("-", "").ToLowerInvariant());

        using (Blowfish bf = new Blowfish(Encoding.UTF8.GetBytes(key)))
        {
            byte[] sealedText = bf.EncryptCbc(Encoding.UTF8.GetBytes(text));
            bf.Reset(); // one chaining vector serves both directions
            Console.WriteLine("blowfish: " + Encoding.UTF8.GetString(bf.DecryptCbc(sealedText)));
        }
    }
}
