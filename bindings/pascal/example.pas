{ The Pascal binding at work: a text enciphered to one printable line and back, its SHA-1
  digest, a Blowfish round trip, and a failure with the library's own message. }
program example;

{$IFDEF FPC}
  {$MODE DELPHI}
{$ENDIF}

uses
  SysUtils, NorvaneApi, Norvane;

const
  Text = 'Meet me at the usual place at ten.';
  Key = 'correct horse battery';
  { 8 random bytes in real use, never all zero. }
  IV: TNorvaneBlock = ($5A, $17, $C3, $08, $9E, $41, $D2, $6B);
var
  Cipher: TNorvaneCipher;
  Bf: TNorvaneBlowfish;
  Line: AnsiString;
  Back: TBytes;
  Digest: TNorvaneSha1Digest;
  Hex: string;
  I: Integer;
begin
  WriteLn(NorvaneLibraryName, ' ', NorvanePackageVersion);
  Cipher := TNorvaneCipher.Create(NV_MODE_CBC);
  try
    Cipher.IV := IV;
    Line := Cipher.EncryptString(UTF8String(Text), UTF8String(Key));
    WriteLn('line: ', Line);
    { Reading it back needs only the key; the mode and IV travel in the line. }
    Back := Cipher.DecryptText(Line, UTF8String(Key));
    WriteLn('text: ', TEncoding.UTF8.GetString(Back));
    try
      Cipher.EncryptString(UTF8String(Text), UTF8String('short'));
    except
      on E: ENorvaneError do
        WriteLn('short key: ', E.ClassName, ' (', E.Message, ')');
    end;
  finally
    Cipher.Free;
  end;

  Digest := TNorvaneSha1.Digest(UTF8String(Text));
  Hex := '';
  for I := 0 to High(Digest) do
    Hex := Hex + LowerCase(IntToHex(Digest[I], 2));
  WriteLn('sha1: ', Hex);

  Bf := TNorvaneBlowfish.Create(NorvaneBytes(UTF8String(Key)));
  try
    Back := Bf.EncryptCBC(NorvaneBytes(UTF8String(Text)));
    Bf.Reset; { one chaining vector serves both directions }
    WriteLn('blowfish: ', TEncoding.UTF8.GetString(Bf.DecryptCBC(Back)));
  finally
    Bf.Free;
  end;
end.
