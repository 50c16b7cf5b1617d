{ Known answers and tool round trips through the Pascal binding (Free Pascal).

  norvane_pascal_test VECTORS REFERENCE TOOL WORK
    VECTORS    the folder of sha1.txt, blowfish-ecb.txt, blowfish-cbc.txt and the table of
               format verdicts format_policy.tsv (tests/data)
    REFERENCE  the C++ library's results for a table of inputs (tests/capi/capi_reference)
    TOOL       the command-line tool norvane, which reads and writes the files of the round trips
    WORK       an empty folder for those files

  Prints each failed check and a closing line "N passed, N failed"; the status is 0 only when
  nothing failed. }
program norvane_pascal_test;

{$MODE DELPHI}

uses
  {$IFDEF UNIX}cthreads,{$ENDIF}
  SysUtils, Classes, NorvaneApi, Norvane;

var
  Passed: Integer = 0;
  Failed: Integer = 0;
  WorkDir, ToolPath: string;

procedure Check(Condition: Boolean; const What: string);
begin
  if Condition then
    Inc(Passed)
  else
  begin
    Inc(Failed);
    WriteLn('FAILED: ', What);
  end;
end;

function HexToBytes(const Hex: string): TBytes;
var
  I: Integer;
begin
  if (Hex = '-') or (Hex = '') then
  begin
    Result := nil;
    Exit;
  end;
  Result := nil;
  SetLength(Result, Length(Hex) div 2);
  for I := 0 to High(Result) do
    Result[I] := StrToInt('$' + Copy(Hex, 2 * I + 1, 2));
end;

function ToHex(const Data; Count: Integer): string;
const
  Digits: array[0..15] of Char = '0123456789abcdef';
var
  I: Integer;
  P: PByte;
begin
  Result := '';
  SetLength(Result, 2 * Count);
  P := @Data;
  for I := 0 to Count - 1 do
  begin
    Result[2 * I + 1] := Digits[P[I] shr 4];
    Result[2 * I + 2] := Digits[P[I] and 15];
  end;
end;

function BytesHex(const Data: TBytes): string;
begin
  if Length(Data) = 0 then
    Result := ''
  else
    Result := ToHex(Data[0], Length(Data));
end;

function Same(const A, B: TBytes): Boolean;
begin
  Result := (Length(A) = Length(B)) and ((Length(A) = 0) or CompareMem(@A[0], @B[0], Length(A)));
end;

function AsBlock(const Data: TBytes): TNorvaneBlock;
begin
  Move(Data[0], Result[0], NV_BLOCK_SIZE);
end;

function BlockBytes(const Block: TNorvaneBlock): TBytes;
begin
  Result := nil;
  SetLength(Result, NV_BLOCK_SIZE);
  Move(Block[0], Result[0], NV_BLOCK_SIZE);
end;

function AsLine(const Data: TBytes): AnsiString;
begin
  Result := '';
  SetLength(Result, Length(Data));
  if Length(Data) > 0 then
    Move(Data[0], Result[1], Length(Data));
end;

function Pattern(Size: Integer; Seed: Cardinal): TBytes;
var
  I: Integer;
begin
  Result := nil;
  SetLength(Result, Size);
  for I := 0 to Size - 1 do
    Result[I] := Byte((Cardinal(I) * 131 + Seed * 7 + 17) and $FF);
end;

function ReadFileBytes(const Path: string): TBytes;
var
  F: TFileStream;
begin
  F := TFileStream.Create(Path, fmOpenRead or fmShareDenyWrite);
  try
    Result := nil;
    SetLength(Result, F.Size);
    if F.Size > 0 then
      F.ReadBuffer(Result[0], F.Size);
  finally
    F.Free;
  end;
end;

procedure WriteFileBytes(const Path: string; const Data: TBytes);
var
  F: TFileStream;
begin
  F := TFileStream.Create(Path, fmCreate);
  try
    if Length(Data) > 0 then
      F.WriteBuffer(Data[0], Length(Data));
  finally
    F.Free;
  end;
end;

{ What the last expected failure raised: each check runs "Clear; try ... except on E:
  ENorvaneError do Caught(E) end" and then reads Status, Message and Cls. }
var
  Status: Integer;
  Message: string;
  Cls: TClass;

procedure Clear;
begin
  Status := NV_OK;
  Message := '';
  Cls := nil;
end;

procedure Caught(E: ENorvaneError);
begin
  Status := E.Status;
  Message := E.Message;
  Cls := E.ClassType;
end;

{ ---- SHA-1 and Blowfish against the published vectors ---------------------------------- }

{ The vector files: blocks of "NAME = VALUE" lines, a blank line between cases. }
procedure ReadVectors(const Path: string; Cases: TList);
var
  Lines: TStringList;
  Current: TStringList;
  I, Eq: Integer;
  Line: string;
begin
  Lines := TStringList.Create;
  try
    Lines.LoadFromFile(Path);
    Current := nil;
    for I := 0 to Lines.Count - 1 do
    begin
      Line := Trim(Lines[I]);
      if (Line = '') or (Line[1] = '#') then
      begin
        Current := nil;
        Continue;
      end;
      Eq := Pos('=', Line);
      if Eq = 0 then
        Continue;
      if Current = nil then
      begin
        Current := TStringList.Create;
        Cases.Add(Current);
      end;
      Current.Values[Trim(Copy(Line, 1, Eq - 1))] := Trim(Copy(Line, Eq + 1, MaxInt)) + ' ';
    end;
  finally
    Lines.Free;
  end;
end;

function Field(Entry: TStringList; const Name: string): string;
begin
  Result := Trim(Entry.Values[Name]);
end;

procedure FreeCases(Cases: TList);
var
  I: Integer;
begin
  for I := 0 to Cases.Count - 1 do
    TObject(Cases[I]).Free;
  Cases.Free;
end;

procedure TestSha1Vectors(const Folder: string);
var
  Cases: TList;
  I, R, Repeats: Integer;
  Entry: TStringList;
  Msg: TBytes;
  Hash, Copied: TNorvaneSha1;
  Digest: TNorvaneSha1Digest;
  Expected: string;
begin
  Cases := TList.Create;
  try
    ReadVectors(IncludeTrailingPathDelimiter(Folder) + 'sha1.txt', Cases);
    Check(Cases.Count >= 4, 'sha1.txt has its cases');
    for I := 0 to Cases.Count - 1 do
    begin
      Entry := TStringList(Cases[I]);
      Msg := HexToBytes(Field(Entry, 'MSG'));
      Repeats := StrToIntDef(Field(Entry, 'REPEAT'), 1);
      Expected := LowerCase(Field(Entry, 'MD'));
      Hash := TNorvaneSha1.Create;
      try
        for R := 1 to Repeats do
          Hash.Update(Msg);
        Copied := Hash.Clone;
        try
          Digest := Hash.Final;
          Check(ToHex(Digest, 20) = Expected, 'SHA-1 vector ' + IntToStr(I));
          Digest := Copied.Final;
          Check(ToHex(Digest, 20) = Expected, 'SHA-1 vector ' + IntToStr(I) + ' (clone)');
        finally
          Copied.Free;
        end;
      finally
        Hash.Free;
      end;
      if Repeats = 1 then
      begin
        Digest := TNorvaneSha1.Digest(Msg);
        Check(ToHex(Digest, 20) = Expected, 'SHA-1 vector ' + IntToStr(I) + ' in one call');
      end;
    end;
  finally
    FreeCases(Cases);
  end;
  Digest := TNorvaneSha1.Digest(UTF8String('abc'));
  Check(ToHex(Digest, 20) = 'a9993e364706816aba3e25717850c26c9cd0d89d', 'SHA-1 of a text');
end;

procedure TestBlowfishVectors(const Folder: string);
var
  Cases: TList;
  I: Integer;
  Entry: TStringList;
  Bf: TNorvaneBlowfish;
  Plain, Cipher: TBytes;
begin
  Cases := TList.Create;
  try
    ReadVectors(IncludeTrailingPathDelimiter(Folder) + 'blowfish-ecb.txt', Cases);
    Check(Cases.Count = 34, 'blowfish-ecb.txt has its 34 cases');
    for I := 0 to Cases.Count - 1 do
    begin
      Entry := TStringList(Cases[I]);
      Plain := HexToBytes(Field(Entry, 'PLAINTEXT'));
      Cipher := HexToBytes(Field(Entry, 'CIPHERTEXT'));
      Bf := TNorvaneBlowfish.Create(HexToBytes(Field(Entry, 'KEY')));
      try
        Check(Same(BlockBytes(Bf.EncryptECB(AsBlock(Plain))), Cipher),
          'Blowfish ECB vector ' + IntToStr(I));
        Check(Same(BlockBytes(Bf.DecryptECB(AsBlock(Cipher))), Plain),
          'Blowfish ECB vector ' + IntToStr(I) + ' deciphered');
      finally
        Bf.Free;
      end;
    end;
  finally
    FreeCases(Cases);
  end;
  Cases := TList.Create;
  try
    ReadVectors(IncludeTrailingPathDelimiter(Folder) + 'blowfish-cbc.txt', Cases);
    Check(Cases.Count = 1, 'blowfish-cbc.txt has its case');
    for I := 0 to Cases.Count - 1 do
    begin
      Entry := TStringList(Cases[I]);
      Plain := HexToBytes(Field(Entry, 'PLAINTEXT'));
      Cipher := HexToBytes(Field(Entry, 'CIPHERTEXT'));
      Bf := TNorvaneBlowfish.Create;
      try
        Bf.Init(HexToBytes(Field(Entry, 'KEY')), AsBlock(HexToBytes(Field(Entry, 'IV'))));
        Check(Same(Bf.EncryptCBC(Plain), Cipher), 'Blowfish CBC vector');
        Bf.Reset;
        Check(Same(Bf.DecryptCBC(Cipher), Plain), 'Blowfish CBC vector deciphered');
      finally
        Bf.Free;
      end;
    end;
  finally
    FreeCases(Cases);
  end;
end;

{ ---- The own cipher's frozen known answers (tests/core/known_answers.h) ----------------- }

procedure TestOwnCipherKnownAnswers;
const
  Keys: array[0..3] of AnsiString = ('secret', 'Zavidiz key 24 chars!!!!',
    'AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA', '0123456789abcdefghij');
  Blocks: array[0..3, 0..2, 0..1] of string = (
    (('0000000000000000', 'bdab50eded9e2c66'), ('0102030405060708', '21414bba3b45598e'),
     ('6e6f7276616e6521', 'f2d23d73a27cd8ec')),
    (('0000000000000000', '7fd98bdfd7fc9bfe'), ('0102030405060708', '5db476fb80c871a1'),
     ('6e6f7276616e6521', 'd620aaafb171fabf')),
    (('0000000000000000', 'd63fe9d5b641ed5f'), ('0102030405060708', '86020d2765bb917a'),
     ('6e6f7276616e6521', 'b4299bc768a72984')),
    (('0000000000000000', 'cff35157406304d3'), ('0102030405060708', '1f71a59fb2350e49'),
     ('6e6f7276616e6521', '37a2860355bf6238')));
var
  K, B: Integer;
  C: TNorvaneCipher;
  Buffer: TNorvaneBlock;
begin
  C := TNorvaneCipher.Create(NV_MODE_ECB);
  try
    for K := 0 to High(Keys) do
      for B := 0 to 2 do
      begin
        Buffer := AsBlock(HexToBytes(Blocks[K, B, 0]));
        C.EncryptBuffer(Buffer, 8, NorvaneBytes(Keys[K]));
        Check(ToHex(Buffer, 8) = Blocks[K, B, 1], 'own cipher block ' + IntToStr(K) + '.' +
          IntToStr(B));
        C.DecryptBuffer(Buffer, 8, NorvaneBytes(Keys[K]));
        Check(ToHex(Buffer, 8) = Blocks[K, B, 0], 'own cipher block ' + IntToStr(K) + '.' +
          IntToStr(B) + ' deciphered');
      end;
  finally
    C.Free;
  end;
end;

{ ---- Every operation against the C++ library's results --------------------------------- }

function NewCipher(Mode: Integer; const IV: TBytes): TNorvaneCipher;
begin
  Result := TNorvaneCipher.Create(Mode);
  if Length(IV) = NV_BLOCK_SIZE then
    Result.IV := AsBlock(IV);
end;

procedure RunStreamCase(const Op: string; Mode: Integer; const IV, Key, Input, Output: TBytes;
  const Name: string);
var
  C: TNorvaneCipher;
  S: TMemoryStream;
  Got: TBytes;
  Path: string;
begin
  C := NewCipher(Mode, IV);
  S := TMemoryStream.Create;
  try
    S.WriteBuffer(Input[0], Length(Input));
    S.Position := 8;
    if Op = 'cipher_stream_from_8' then
      C.EncryptStream(S, Key)
    else
      C.DecryptStream(S, Key);
    SetLength(Got, S.Size);
    Move(S.Memory^, Got[0], S.Size);
    Check(Same(Got, Output), Name + ' (TStream)');
    Check(S.Position = S.Size, Name + ' ends at the stream''s end');
    Path := IncludeTrailingPathDelimiter(WorkDir) + 'stream-case.bin';
    WriteFileBytes(Path, Input);
    if Op = 'cipher_stream_from_8' then
      C.EncryptFile(Path, 8, Key)
    else
      C.DecryptFile(Path, 8, Key);
    Check(Same(ReadFileBytes(Path), Output), Name + ' (file)');
  finally
    S.Free;
    C.Free;
  end;
end;

procedure RunErrorCase(const Op: string; Kind: Integer; const Key, Input, Expected: TBytes;
  const Name: string);
var
  C: TNorvaneCipher;
  Bf: TNorvaneBlowfish;
  H: TNorvaneSha1;
  Buffer: TNorvaneBlock;
begin
  Clear;
  if Op = 'error_cipher_buffer' then
  begin
    C := TNorvaneCipher.Create;
    try
      Buffer := AsBlock(Input);
      Clear;
    try C.EncryptBuffer(Buffer, 8, Key); except on E: ENorvaneError do Caught(E) end;
      Check(Same(BlockBytes(Buffer), Input), Name + ' leaves the buffer');
    finally
      C.Free;
    end;
  end
  else if Op = 'error_decipher_text' then
  begin
    C := TNorvaneCipher.Create;
    try
      Clear;
    try C.DecryptText(AsLine(Input), Key); except on E: ENorvaneError do Caught(E) end;
    finally
      C.Free;
    end;
  end
  else if Op = 'error_sha1_update' then
  begin
    H := TNorvaneSha1.Create;
    try
      H.Burn;
      Clear;
    try H.Update(UTF8String('x')); except on E: ENorvaneError do Caught(E) end;
    finally
      H.Free;
    end;
  end
  else if Op = 'error_bf_init' then
  begin
    Bf := TNorvaneBlowfish.Create;
    try
      { 7 bits, which the class cannot express: the raw declaration and NorvaneCheck. }
      Clear;
    try NorvaneCheck(nv_blowfish_init(Bf.Handle, @Key[0], 7,
        nil)); except on E: ENorvaneError do Caught(E) end;
    finally
      Bf.Free;
    end;
  end
  else if Op = 'error_bf_ecb' then
  begin
    Bf := TNorvaneBlowfish.Create;
    try
      Clear;
    try Bf.EncryptECB(AsBlock(Input)); except on E: ENorvaneError do Caught(E) end;
    finally
      Bf.Free;
    end;
  end
  else
    Check(False, 'unknown error case ' + Op);
  Check(Status = -Kind, Name + ' status ' + IntToStr(Status));
  Check(Message = string(AsLine(Expected)), Name + ' message "' + Message + '"');
  if Kind = 2 then
    Check(Cls = ENorvaneConvertError, Name + ' raises ENorvaneConvertError')
  else
    Check(Cls = ENorvaneError, Name + ' raises ENorvaneError');
end;

procedure TestReference(const Path: string);
var
  Lines, F: TStringList;
  I, Mode, Seen: Integer;
  Op, Name: string;
  IV, Key, Input, Output, Got: TBytes;
  C: TNorvaneCipher;
  Bf: TNorvaneBlowfish;
  H: TNorvaneSha1;
  Digest: TNorvaneSha1Digest;
begin
  Lines := TStringList.Create;
  F := TStringList.Create;
  Seen := 0;
  try
    F.Delimiter := ' ';
    F.StrictDelimiter := True;
    Lines.LoadFromFile(Path);
    for I := 0 to Lines.Count - 1 do
    begin
      F.DelimitedText := Lines[I];
      if F.Count <> 6 then
        Continue;
      Inc(Seen);
      Op := F[0];
      Mode := StrToInt(F[1]);
      IV := HexToBytes(F[2]);
      Key := HexToBytes(F[3]);
      Input := HexToBytes(F[4]);
      Output := HexToBytes(F[5]);
      Name := Op + ' (line ' + IntToStr(I + 1) + ')';
      try
        if (Op = 'cipher_buffer') or (Op = 'decipher_buffer') then
        begin
          C := NewCipher(Mode, IV);
          try
            if Op = 'cipher_buffer' then
              Got := C.Encrypt(Input, Key)
            else
              Got := C.Decrypt(Input, Key);
            Check(Same(Got, Output), Name);
          finally
            C.Free;
          end;
        end
        else if Op = 'cipher_string' then
        begin
          C := NewCipher(Mode, IV);
          try
            Check(C.StringSize(Length(Input)) = NativeUInt(Length(Output)), Name + ' size');
            Check(C.EncryptString(Input, Key) = AsLine(Output), Name);
          finally
            C.Free;
          end;
        end
        else if (Op = 'decipher_string') or (Op = 'decipher_text') or
          (Op = 'decipher_text_filtered') then
        begin
          C := TNorvaneCipher.Create;
          try
            if Op = 'decipher_string' then
              Got := C.DecryptString(AsLine(Input), Key)
            else
              Got := C.DecryptText(AsLine(Input), Key, Op = 'decipher_text_filtered');
            Check(Same(Got, Output), Name);
            Check(C.Mode = Mode, Name + ' takes the mode from the line');
          finally
            C.Free;
          end;
        end
        else if (Op = 'cipher_stream_from_8') or (Op = 'decipher_stream_from_8') then
          RunStreamCase(Op, Mode, IV, Key, Input, Output, Name)
        else if Op = 'sha1' then
        begin
          Digest := TNorvaneSha1.Digest(Input);
          Check(ToHex(Digest, 20) = BytesHex(Output), Name);
          H := TNorvaneSha1.Create;
          try
            if Length(Input) > 0 then
            begin
              H.Update(Input[0], 1);
              H.Update(Copy(Input, 1, MaxInt));
            end;
            Digest := H.Final;
            Check(ToHex(Digest, 20) = BytesHex(Output), Name + ' in two pieces');
          finally
            H.Free;
          end;
        end
        else if Copy(Op, 1, 3) = 'bf_' then
        begin
          Bf := TNorvaneBlowfish.Create;
          try
            if Op = 'bf_str_cbc_enc' then
              Bf.InitStr(Key)
            else if Length(IV) = NV_BLOCK_SIZE then
              Bf.Init(Key, AsBlock(IV))
            else
              Bf.Init(Key);
            if (Op = 'bf_cbc_enc') or (Op = 'bf_str_cbc_enc') then
              Got := Bf.EncryptCBC(Input)
            else if Op = 'bf_cbc_dec' then
              Got := Bf.DecryptCBC(Input)
            else if Op = 'bf_ecb_enc' then
              Got := Bf.EncryptECBBlocks(Input)
            else if Op = 'bf_ecb_dec' then
              Got := Bf.DecryptECBBlocks(Input)
            else if Op = 'bf_cfb8_enc' then
              Got := Bf.EncryptCFB8(Input)
            else
              Got := Bf.DecryptCFB8(Input);
            Check(Same(Got, Output), Name);
          finally
            Bf.Free;
          end;
        end
        else if Op = 'table_cell' then
          Check(NorvaneTableCell(Input[0], Input[1]) = Output[0] or (Output[1] shl 8), Name)
        else if Copy(Op, 1, 6) = 'error_' then
          RunErrorCase(Op, Mode, Key, Input, Output, Name)
        else
          Check(False, 'unknown case ' + Name);
      except
        on E: Exception do
          Check(False, Name + ': unexpected ' + E.ClassName + ': ' + E.Message);
      end;
    end;
  finally
    F.Free;
    Lines.Free;
  end;
  Check(Seen > 500, 'the reference table has its cases (' + IntToStr(Seen) + ')');
end;

{ ---- Failures as exceptions --------------------------------------------------------------- }

const
  RoundKey = 'pascal-round-trip';
  RoundIV: TNorvaneBlock = ($11, $22, $33, $44, $55, $66, $77, $88);
  ModeNames: array[0..3] of string = ('ofb', 'ecb', 'cfb', 'cbc');

type
  { A stream whose reads fail, as a disk that went away. }
  TFailingStream = class(TMemoryStream)
  public
    function Read(var Buffer; Count: Longint): Longint; override;
  end;

function TFailingStream.Read(var Buffer; Count: Longint): Longint;
begin
  Result := 0;
  if Count > 0 then
    raise EReadError.Create('the disk went away');
end;

type
  { A stream that cannot seek, as a pipe: its Seek gives -1 (THandleStream's answer). }
  TPipeStream = class(TMemoryStream)
  private
    FPipe: Boolean;
  public
    { Data, read from its start. }
    constructor Create(const Data: TBytes);
    function Seek(const Offset: Int64; Origin: TSeekOrigin): Int64; override;
  end;

constructor TPipeStream.Create(const Data: TBytes);
begin
  inherited Create;
  if Length(Data) > 0 then
    WriteBuffer(Data[0], Length(Data));
  Position := 0;
  FPipe := True;
end;

function TPipeStream.Seek(const Offset: Int64; Origin: TSeekOrigin): Int64;
begin
  if FPipe then
    Result := -1
  else
    Result := inherited Seek(Offset, Origin);
end;

procedure TestErrors;
var
  C: TNorvaneCipher;
  Bf: TNorvaneBlowfish;
  H: TNorvaneSha1;
  Seven, First, Second: TBytes;
  Accented: string;
  Failing: TFailingStream;
  Before: TNorvaneSha1Digest;
  Path: string;
begin
  C := TNorvaneCipher.Create(NV_MODE_CBC);
  try
    Seven := Pattern(7, 1);
    Clear;
    try C.Encrypt(Seven, UTF8String('secret-key')); except on E: ENorvaneError do Caught(E) end;
    Check((Status = NV_E_MIN_SIZE) and (Cls = ENorvaneMinSizeError), '7 bytes: MinSize');
    Clear;
    try C.Encrypt(Pattern(12, 1), UTF8String('secret-key')); except on E: ENorvaneError do Caught(E) end;
    Check((Status = NV_E_MOD_SIZE) and (Cls = ENorvaneModSizeError), '12 bytes: ModSize');
    Clear;
    try C.Encrypt(Pattern(16, 1), UTF8String('secret-key')); except on E: ENorvaneError do Caught(E) end;
    Check((Status = NV_E_CIPHER_FAILURE) and (Cls = ENorvaneCipherFailure),
      'CBC without an IV: CipherFailure');
    Clear;
    try C.EncryptString(UTF8String('text'),
      UTF8String('short')); except on E: ENorvaneError do Caught(E) end;
    Check(Message = 'WARNING!: Zavidiz Cypher requires a key of at least six characters.',
      'a short key gives the library''s message: ' + Message);
    Clear;
    try C.Mode := 4; except on E: ENorvaneError do Caught(E) end;
    Check((Status = NV_E_INVALID_ARGUMENT) and (Cls = ENorvaneInvalidArgument), 'mode 4');
    Check(C.Mode = NV_MODE_CBC, 'a refused mode leaves the mode');
    { A stream that raises: the library's read error, with the stream's message. }
    C.IV := RoundIV;
    Failing := TFailingStream.Create;
    try
      Failing.WriteBuffer(Pattern(16, 2)[0], 16);
      Failing.Position := 0;
      Clear;
      try C.EncryptStream(Failing, UTF8String('secret-key')); except on E: ENorvaneError do Caught(E) end;
      Check((Cls = ENorvaneReadError) and (Pos('the disk went away', Message) > 0),
        'a failing stream: ' + Message);
    finally
      Failing.Free;
    end;
    Clear;
    try C.EncryptFile(IncludeTrailingPathDelimiter(WorkDir) +
      'missing.bin', 0, UTF8String('secret-key')); except on E: ENorvaneError do Caught(E) end;
    Check((Status = NV_E_FOPEN) and (Cls = ENorvaneFOpenError) and
      (Pos('missing.bin', Message) > 0), 'a missing file: FOpen "' + Message + '"');
    Clear;
    try C.EncryptFile(IncludeTrailingPathDelimiter(WorkDir) +
      'a'#0'.bak', 0, UTF8String('secret-key')); except on E: ENorvaneError do Caught(E) end;
    Check((Status = NV_E_INVALID_ARGUMENT) and (Cls = ENorvaneInvalidArgument),
      'a zero character in a file name is refused');
    { A name outside ASCII reaches the system as the same bytes. }
    Accented := IncludeTrailingPathDelimiter(WorkDir) + 'd'#$C3#$A9'j'#$C3#$A0'.bin';
    WriteFileBytes(Accented, Pattern(16, 4));
    C.IV := RoundIV;
    C.EncryptFile(Accented, 0, UTF8String('secret-key'));
    Check(Length(ReadFileBytes(Accented)) = 24, 'a file name outside ASCII');
  finally
    C.Free;
  end;
  Bf := TNorvaneBlowfish.Create;
  try
    Clear;
    try Bf.Init(Pattern(57, 2)); except on E: ENorvaneError do Caught(E) end;
    Check((Status = NV_E_EXCEPTION) and (Message = 'Blowfish: Invalid key size - 456'),
      'a 57-byte Blowfish key: ' + Message);
    Bf.Init(Pattern(16, 3));
    Clear;
    try Bf.EncryptECBBlocks(Pattern(12, 3)); except on E: ENorvaneError do Caught(E) end;
    Check(Cls = ENorvaneInvalidArgument, 'ECB blocks of 12 bytes are refused');
    { One chaining vector: continuing it in the same direction is the one call on the whole,
      another direction or mode without Reset is refused. }
    Seven := Bf.EncryptCBC(Pattern(16, 5));
    Bf.Reset;
    First := Bf.EncryptCBC(Copy(Pattern(16, 5), 0, 8));
    Second := Bf.EncryptCBC(Copy(Pattern(16, 5), 8, 8));
    Check(BytesHex(First) + BytesHex(Second) = BytesHex(Seven), 'CBC continued over two calls');
    Clear;
    try Bf.DecryptCBC(Seven); except on E: ENorvaneError do Caught(E) end;
    Check(Cls = ENorvaneInvalidArgument, 'deciphering a CBC encipherment''s chain: ' + Message);
    Clear;
    try Bf.EncryptCFB8(Seven); except on E: ENorvaneError do Caught(E) end;
    Check(Cls = ENorvaneInvalidArgument, 'CFB8 on a CBC chain');
    Bf.Reset;
    Check(Same(Bf.DecryptCBC(Seven), Pattern(16, 5)), 'after Reset the other direction works');
    Bf.Burn;
    Clear;
    try Bf.EncryptCBC(Pattern(8, 3)); except on E: ENorvaneError do Caught(E) end;
    Check(Message = 'Blowfish: Not initialized', 'a burnt Blowfish: ' + Message);
  finally
    Bf.Free;
  end;
  H := TNorvaneSha1.Create;
  try
    H.Update(UTF8String('abc'));
    Before := H.Final;
    Clear;
    try H.Final; except on E: ENorvaneError do Caught(E) end;
    Check((Status = NV_E_EXCEPTION) and (Message = 'SHA1: Not initialized'),
      'Final twice: ' + Message);
    H.Init;
    H.Update(UTF8String('abc'));
    Check(ToHex(H.Final, 20) = ToHex(Before, 20), 'Init starts a new message');
  finally
    H.Free;
  end;
  Check(NorvaneLibraryName <> '', 'the library has a name');
  Path := NorvaneCpuPath(NV_CPU_VESK);
  Check((Path = 'scalar-lanes') or (Path = 'avx2-gathers') or (Path = 'avx512-gathers'),
    'the own cipher''s path: ' + Path);
  Path := NorvaneCpuPath(NV_CPU_SHA1);
  Check((Path = 'portable') or (Path = 'ssse3') or (Path = 'avx2') or (Path = 'sha-ni') or
    (Path = 'armv8-sha1'),
    'SHA-1''s path: ' + Path);
  Path := NorvaneCpuPath(NV_CPU_BLOWFISH);
  Check((Path = 'generic') or (Path = 'bmi'), 'Blowfish''s path: ' + Path);
  Check(NorvaneCpuPath(3) = '', 'no path of an unknown algorithm');
  Clear;
    try NorvaneTableCell(256, 0); except on E: ENorvaneError do Caught(E) end;
  Check(Status = NV_E_INVALID_ARGUMENT, 'table row 256');
end;

{ ---- Round trips through files that the tool reads and writes ----------------------------- }


function Tool(const Args: array of string): Integer;
var
  Raw: array of RawByteString;
  I: Integer;
begin
  SetLength(Raw, Length(Args));
  for I := 0 to High(Args) do
    Raw[I] := Args[I];
  Result := ExecuteProcess(ToolPath, Raw, []);
end;

{ The tool enciphers Plain into Target in Mode, as a line when Armor, with the tests' IV in a
  chained mode. }
function ToolEncrypt(Mode: Integer; Armor: Boolean; const KeyFile, Target, Plain: string): Integer;
var
  Chained: Boolean;
begin
  Chained := Mode <> NV_MODE_ECB;
  if Chained and Armor then
    Result := Tool(['encrypt', '--armor', '--mode', ModeNames[Mode], '--iv', '1122334455667788',
      '--key-file', KeyFile, '-q', '-o', Target, Plain])
  else if Chained then
    Result := Tool(['encrypt', '--mode', ModeNames[Mode], '--iv', '1122334455667788',
      '--key-file', KeyFile, '-q', '-o', Target, Plain])
  else if Armor then
    Result := Tool(['encrypt', '--armor', '--mode', ModeNames[Mode], '--key-file', KeyFile, '-q',
      '-o', Target, Plain])
  else
    Result := Tool(['encrypt', '--mode', ModeNames[Mode], '--key-file', KeyFile, '-q', '-o',
      Target, Plain]);
end;

procedure TestToolRoundTrips;
const
  Sizes: array[0..3] of Integer = (0, 13, 64, 70000);
  Forms: array[0..1] of Integer = (NV_FORM_BYTES, NV_FORM_LINE);
  FormNames: array[0..1] of string = ('byte form', 'line');
var
  M, S, F: Integer;
  Text, Expected: TBytes;
  Dir, KeyFile, Plain, OursFile, TheirsFile, BackFile, Name: string;
  C: TNorvaneCipher;
  Line: AnsiString;
  L: TStringList;
begin
  Dir := IncludeTrailingPathDelimiter(WorkDir);
  KeyFile := Dir + 'key.txt';
  WriteFileBytes(KeyFile, NorvaneBytes(RoundKey));
  Plain := Dir + 'plain.bin';
  OursFile := Dir + 'ours.nv';
  TheirsFile := Dir + 'theirs.nv';
  BackFile := Dir + 'back.bin';
  for M := NV_MODE_OFB to NV_MODE_CBC do
    for S := 0 to High(Sizes) do
    begin
      Text := Pattern(Sizes[S], M * 10 + S);
      WriteFileBytes(Plain, Text);
      for F := 0 to High(Forms) do
      begin
        Name := FormNames[F] + ', ' + ModeNames[M] + ', ' + IntToStr(Sizes[S]) + ' bytes';
        { The binding's file, read by the tool. }
        if M = NV_MODE_ECB then
          TNorvaneCodec.EncryptFile(Plain, OursFile, Forms[F], M, UTF8String(RoundKey))
        else
          TNorvaneCodec.EncryptFile(Plain, OursFile, Forms[F], M, RoundIV, UTF8String(RoundKey));
        Check(Length(ReadFileBytes(OursFile)) = Int64(TNorvaneCodec.Size(Forms[F], M, Sizes[S])),
          'the size that the codec announces: ' + Name);
        DeleteFile(BackFile);
        Check(Tool(['decrypt', '--key-file', KeyFile, '-q', '-o', BackFile, OursFile]) = 0,
          'the tool deciphers the binding''s file: ' + Name);
        Check(FileExists(BackFile) and Same(ReadFileBytes(BackFile), Text),
          'the tool restores the text: ' + Name);
        { The tool's file for the same IV is the same bytes (the tool ends a line with a line
          break), and the binding reads it. }
        Check(ToolEncrypt(M, Forms[F] = NV_FORM_LINE, KeyFile, TheirsFile, Plain) = 0,
          'the tool enciphers: ' + Name);
        Expected := ReadFileBytes(OursFile);
        if Forms[F] = NV_FORM_LINE then
        begin
          SetLength(Expected, Length(Expected) + 1);
          Expected[High(Expected)] := 10;
        end;
        Check(Same(ReadFileBytes(TheirsFile), Expected), 'the same file as the tool''s: ' + Name);
        DeleteFile(BackFile);
        TNorvaneCodec.DecryptFile(TheirsFile, BackFile, UTF8String(RoundKey));
        Check(Same(ReadFileBytes(BackFile), Text), 'the binding deciphers the tool''s file: ' +
          Name);
      end;
      { The string format of the front end against the tool's line: the library's line for
        the empty text is empty, which the tool reads as no line. }
      Name := ModeNames[M] + ', ' + IntToStr(Sizes[S]) + ' bytes';
      C := TNorvaneCipher.Create(M);
      try
        if M <> NV_MODE_ECB then
          C.IV := RoundIV;
        Line := C.EncryptString(Text, NorvaneBytes(RoundKey));
      finally
        C.Free;
      end;
      if Length(Text) > 0 then
      begin
        WriteFileBytes(OursFile, NorvaneBytes(UTF8String(Line + #10)));
        DeleteFile(BackFile);
        Check(Tool(['decrypt', '--key-file', KeyFile, '-q', '-o', BackFile, OursFile]) = 0,
          'the tool reads the binding''s string: ' + Name);
        Check(FileExists(BackFile) and Same(ReadFileBytes(BackFile), Text),
          'the tool restores the string''s text: ' + Name);
        Check(ToolEncrypt(M, True, KeyFile, TheirsFile, Plain) = 0, 'the tool writes a line: ' +
          Name);
        L := TStringList.Create;
        C := TNorvaneCipher.Create;
        try
          L.LoadFromFile(TheirsFile);
          Check(Same(C.DecryptText(AnsiString(L.Text), UTF8String(RoundKey), True), Text),
            'DecryptText reads the tool''s line: ' + Name);
          Check(C.Mode = M, 'the line''s mode: ' + Name);
        finally
          C.Free;
          L.Free;
        end;
      end;
    end;
end;

{ ---- The codec's classes ------------------------------------------------------------------ }

{ The whole output of a writer fed in pieces of Piece bytes. }
function WriteInPieces(Form, Mode: Integer; const Text: TBytes; Piece: Integer): TBytes;
var
  W: TNorvaneFormWriter;
  At: Integer;
  Part: TBytes;
begin
  Result := nil;
  if Mode = NV_MODE_ECB then
    W := TNorvaneFormWriter.Create(Form, Mode, NorvaneBytes(RoundKey), Length(Text))
  else
    W := TNorvaneFormWriter.Create(Form, Mode, RoundIV, NorvaneBytes(RoundKey), Length(Text));
  try
    At := 0;
    while At < Length(Text) do
    begin
      Part := W.Update(Copy(Text, At, Piece));
      Result := Concat(Result, Part);
      Inc(At, Piece);
    end;
    Result := Concat(Result, W.Finish);
  finally
    W.Free;
  end;
end;

{ The text of a reader fed Input in pieces of Piece bytes, its tail handed in first. }
function ReadInPieces(Form: Integer; const Input: TBytes; Piece: Integer;
  const Key: UTF8String): TBytes;
var
  R: TNorvaneFormReader;
  At: Integer;
begin
  Result := nil;
  R := TNorvaneFormReader.Create(Form, NorvaneBytes(Key));
  try
    R.SetTail(Input);
    At := 0;
    while At < Length(Input) do
    begin
      Result := Concat(Result, R.Update(Copy(Input, At, Piece)));
      Inc(At, Piece);
    end;
    R.Finish;
  finally
    R.Free;
  end;
end;

function StreamBytes(S: TMemoryStream): TBytes;
begin
  Result := nil;
  SetLength(Result, S.Size);
  if S.Size > 0 then
    Move(S.Memory^, Result[0], S.Size);
end;

{ Each algorithm's portable path can be forced and is then reported; an unknown name is
  refused and changes nothing; '' gives the start choice back. The tests run without
  NORVANE_CPU_DISABLE and NORVANE_CPU_PATH, so nothing is refused. }
procedure TestCpuPaths;
const
  Portable: array[NV_CPU_VESK..NV_CPU_BLOWFISH] of string = ('scalar-lanes', 'portable',
    'generic');
var
  A: Integer;
  Start: string;
  Refused: Boolean;
begin
  for A := NV_CPU_VESK to NV_CPU_BLOWFISH do
  begin
    Start := NorvaneCpuPath(A);
    NorvaneSetCpuPath(A, Portable[A]);
    Check(NorvaneCpuPath(A) = Portable[A], 'forced ' + Portable[A]);
    Refused := False;
    try
      NorvaneSetCpuPath(A, 'bogus');
    except
      on ENorvaneInvalidArgument do Refused := True;
    end;
    Check(Refused, 'an unknown path is refused');
    Check(NorvaneCpuPath(A) = Portable[A], 'a refused name changes nothing');
    NorvaneSetCpuPath(A, '');
    Check(NorvaneCpuPath(A) = Start, 'the start choice back');
  end;
  Check(NorvaneCpuNamesRefused = '', 'nothing refused');
end;

procedure TestCodec;
const
  Forms: array[0..1] of Integer = (NV_FORM_BYTES, NV_FORM_LINE);
var
  F, M: Integer;
  Text, Whole, Got, Data: TBytes;
  Source, Target: TMemoryStream;
  Failing: TFailingStream;
  R: TNorvaneFormReader;
  W: TNorvaneFormWriter;
  H: TNorvaneFormHeader;
  Path, Back, Name: string;
begin
  Text := Pattern(1000, 9);
  for F := 0 to High(Forms) do
    for M := NV_MODE_OFB to NV_MODE_CBC do
    begin
      Name := IntToStr(Forms[F]) + '/' + TNorvaneCodec.ModeName(M);
      Source := TMemoryStream.Create;
      Target := TMemoryStream.Create;
      try
        Source.WriteBuffer(Text[0], Length(Text));
        Source.Position := 0;
        if M = NV_MODE_ECB then
          TNorvaneCodec.EncryptStream(Source, Length(Text), Target, Forms[F], M,
            NorvaneBytes(RoundKey))
        else
          TNorvaneCodec.EncryptStream(Source, Length(Text), Target, Forms[F], M, RoundIV,
            NorvaneBytes(RoundKey));
        Whole := StreamBytes(Target);
      finally
        Source.Free;
        Target.Free;
      end;
      Check(Length(Whole) = Int64(TNorvaneCodec.Size(Forms[F], M, Length(Text))),
        'EncryptStream gives the announced size: ' + Name);
      Check(Same(WriteInPieces(Forms[F], M, Text, 7), Whole),
        'a writer in pieces of 7 gives the stream''s output: ' + Name);
      Check(Same(ReadInPieces(Forms[F], Whole, 5, RoundKey), Text),
        'a reader in pieces of 5 gives the text: ' + Name);
      Source := TMemoryStream.Create;
      Target := TMemoryStream.Create;
      try
        Source.WriteBuffer(Whole[0], Length(Whole));
        Source.Position := 0;
        TNorvaneCodec.DecryptStream(Source, Target, NorvaneBytes(RoundKey));
        Check(Same(StreamBytes(Target), Text), 'DecryptStream gives the text: ' + Name);
      finally
        Source.Free;
        Target.Free;
      end;
      { Without seeking, a chained mode's IV cannot be read first. }
      Source := TPipeStream.Create(Whole);
      Target := TMemoryStream.Create;
      try
        Clear;
        try TNorvaneCodec.DecryptStream(Source, Target, NorvaneBytes(RoundKey));
        except on E: ENorvaneError do Caught(E) end;
        if M = NV_MODE_ECB then
          Check((Cls = nil) and Same(StreamBytes(Target), Text),
            'ECB from a source that cannot seek: ' + Name)
        else
          Check((Cls = ENorvaneFormatSequenceError) and
            (Message = 'the source cannot seek, and the IV of a chained mode lies behind the data: give a source that can seek'),
            'a source that cannot seek: ' + Name + ' ' + Message);
      finally
        Source.Free;
        Target.Free;
      end;
      Check(TNorvaneCodec.GuessForm(Whole) = Forms[F], 'GuessForm: ' + Name);
      Check(TNorvaneCodec.ModeFromName(TNorvaneCodec.ModeName(M)) = M, 'mode names: ' + Name);
      Check(TNorvaneCodec.IsChained(M) = (M <> NV_MODE_ECB), 'IsChained: ' + Name);
    end;

  { The byte form's IV handed in after its header: where it lies is the header's answer. }
  Whole := WriteInPieces(NV_FORM_BYTES, NV_MODE_CFB, Text, 1000);
  R := TNorvaneFormReader.Create(NV_FORM_BYTES, NorvaneBytes(RoundKey));
  try
    Check(not R.Header(H), 'no header before the input');
    Got := R.Update(Copy(Whole, 0, NV_FORM_HEADER_SIZE));
    Check(R.Header(H) and (H.Mode = NV_MODE_CFB) and (H.TextLength = 1000) and H.NeedsIV and
      (H.IVOffset = UInt64(Length(Whole) - NV_IV_SIZE)), 'the header read');
    R.SetIV(AsBlock(Copy(Whole, H.IVOffset, NV_IV_SIZE)));
    Got := Concat(Got, R.Update(Copy(Whole, NV_FORM_HEADER_SIZE, MaxInt)));
    R.Finish;
    Check(Same(Got, Text), 'a reader given the IV after the header');
  finally
    R.Free;
  end;

  { The calls on the caller's buffers, each given exactly its bound; a buffer below the
    bound is refused and nothing taken. }
  W := TNorvaneFormWriter.Create(NV_FORM_LINE, NV_MODE_OFB, RoundIV, NorvaneBytes(RoundKey),
    Length(Text));
  try
    Data := nil;
    SetLength(Data, W.UpdateBound(600) - 1);
    Clear;
    try W.Update(Text[0], 600, Data[0], Length(Data)); except on E: ENorvaneError do Caught(E) end;
    Check(Cls = ENorvaneBufferTooSmall, 'a buffer below the bound: ' + Message);
    SetLength(Data, W.UpdateBound(600));
    SetLength(Data, W.Update(Text[0], 600, Data[0], Length(Data)));
    Got := Data;
    Data := nil;
    SetLength(Data, W.UpdateBound(400));
    SetLength(Data, W.Update(Text[600], 400, Data[0], Length(Data)));
    Got := Concat(Got, Data);
    Data := nil;
    SetLength(Data, W.FinishBound);
    SetLength(Data, W.Finish(Data[0], Length(Data)));
    Got := Concat(Got, Data);
    Check(Same(Got, WriteInPieces(NV_FORM_LINE, NV_MODE_OFB, Text, 1000)),
      'a writer into the caller''s buffers');
  finally
    W.Free;
  end;
  Whole := Got;
  R := TNorvaneFormReader.Create(NV_FORM_LINE, NorvaneBytes(RoundKey));
  try
    R.SetTail(Whole[Length(Whole) - 100], 100);
    Data := nil;
    SetLength(Data, R.UpdateBound(Length(Whole)));
    SetLength(Data, R.Update(Whole[0], Length(Whole), Data[0], Length(Data)));
    R.Finish;
    Check(Same(Data, Text), 'a reader into the caller''s buffer, its tail the last 100 bytes');
  finally
    R.Free;
  end;

  { A wrong key: the fill check, with its message. }
  Clear;
  try ReadInPieces(NV_FORM_BYTES, WriteInPieces(NV_FORM_BYTES, NV_MODE_CBC, Pattern(13, 1), 13),
    13, 'another key'); except on E: ENorvaneError do Caught(E) end;
  Check((Cls = ENorvaneFormatFillError) and (Message = 'wrong key or corrupt input: the fill ' +
    'bytes of the last block did not decipher to zero'), 'a wrong key: ' + Message);

  { A writer takes exactly the announced text, and is spent after a failure. }
  W := TNorvaneFormWriter.Create(NV_FORM_BYTES, NV_MODE_ECB, NorvaneBytes(RoundKey), 8);
  try
    Clear;
    try W.Update(Pattern(9, 1)); except on E: ENorvaneError do Caught(E) end;
    Check(Cls = ENorvaneFormatSequenceError, 'more text than announced: ' + Message);
    Clear;
    try W.Update(Pattern(8, 1)); except on E: ENorvaneError do Caught(E) end;
    Check(Cls = ENorvaneFormatSequenceError, 'a spent writer: ' + Message);
  finally
    W.Free;
  end;
  W := TNorvaneFormWriter.Create(NV_FORM_LINE, NV_MODE_ECB, NorvaneBytes(RoundKey), 8);
  try
    W.Update(Pattern(7, 1));
    Clear;
    try W.Finish; except on E: ENorvaneError do Caught(E) end;
    Check((Cls = ENorvaneFormatSequenceError) and (Message = 'less text than announced'),
      'less text than announced: ' + Message);
  finally
    W.Free;
  end;
  Clear;
  try TNorvaneFormWriter.Create(NV_FORM_BYTES, NV_MODE_CBC, NorvaneBytes(RoundKey), 8).Free;
  except on E: ENorvaneError do Caught(E) end;
  Check(Cls = ENorvaneInvalidArgument, 'a chained mode without an IV: ' + Message);
  Clear;
  try TNorvaneFormWriter.Create(NV_FORM_BYTES, NV_MODE_ECB, NorvaneBytes('short'), 8).Free;
  except on E: ENorvaneError do Caught(E) end;
  Check(Message = 'WARNING!: Zavidiz Cypher requires a key of at least six characters.',
    'a writer''s short key: ' + Message);

  { Sizes, names and forms that do not exist. }
  Clear;
  try TNorvaneCodec.Size(NV_FORM_BYTES, NV_MODE_ECB, UInt64(NV_MAX_BYTE_FORM_TEXT) + 1);
  except on E: ENorvaneError do Caught(E) end;
  Check((Cls = ENorvaneFormatTooLongError) and (Status = NV_E_FORMAT_TOO_LONG),
    'a text too long for the byte form: ' + Message);
  Check(TNorvaneCodec.Size(NV_FORM_LINE, NV_MODE_ECB, NV_MAX_LINE_TEXT) > NV_MAX_LINE_TEXT,
    'the longest line text has a size');
  Clear;
  try TNorvaneCodec.ModeFromName('xts'); except on E: ENorvaneError do Caught(E) end;
  Check(Cls = ENorvaneInvalidArgument, 'an unknown mode name');
  Clear;
  try TNorvaneCodec.ModeFromName('ecb'#0'x'); except on E: ENorvaneError do Caught(E) end;
  Check(Cls = ENorvaneInvalidArgument, 'a mode name with a zero character');
  Clear;
  try TNorvaneCodec.IsChained(4); except on E: ENorvaneError do Caught(E) end;
  Check(Cls = ENorvaneInvalidArgument, 'IsChained of mode 4');
  Clear;
  try TNorvaneCodec.ModeName(-1); except on E: ENorvaneError do Caught(E) end;
  Check(Cls = ENorvaneInvalidArgument, 'the name of mode -1');
  Clear;
  try TNorvaneCodec.GuessForm(NorvaneBytes('hello')); except on E: ENorvaneError do Caught(E) end;
  Check(Cls = ENorvaneFormatUnknownError, 'GuessForm of a text: ' + Message);

  { Files: a missing source, the source as its own target, a failing stream. }
  Path := IncludeTrailingPathDelimiter(WorkDir) + 'codec.bin';
  Back := IncludeTrailingPathDelimiter(WorkDir) + 'codec.back';
  Clear;
  try TNorvaneCodec.DecryptFile(Path + '.missing', Back, UTF8String(RoundKey));
  except on E: ENorvaneError do Caught(E) end;
  Check((Cls = ENorvaneFOpenError) and (Pos('codec.bin.missing', Message) > 0),
    'a missing source: ' + Message);
  Data := Pattern(20, 3);
  WriteFileBytes(Path, Data);
  Clear;
  try TNorvaneCodec.EncryptFile(Path, Path, NV_FORM_BYTES, NV_MODE_ECB, UTF8String(RoundKey));
  except on E: ENorvaneError do Caught(E) end;
  Check((Cls = ENorvaneInvalidArgument) and Same(ReadFileBytes(Path), Data),
    'the source as its own target is refused and left as it was: ' + Message);
  Clear;
  try TNorvaneCodec.EncryptFile(Path, Back + #0'x', NV_FORM_BYTES, NV_MODE_ECB,
    UTF8String(RoundKey)); except on E: ENorvaneError do Caught(E) end;
  Check(Cls = ENorvaneInvalidArgument, 'a zero character in a target name');
  Failing := TFailingStream.Create;
  Target := TMemoryStream.Create;
  try
    Failing.WriteBuffer(Data[0], Length(Data));
    Failing.Position := 0;
    Clear;
    try TNorvaneCodec.EncryptStream(Failing, Length(Data), Target, NV_FORM_LINE, NV_MODE_ECB,
      NorvaneBytes(RoundKey)); except on E: ENorvaneError do Caught(E) end;
    Check((Cls = ENorvaneReadError) and (Pos('the disk went away', Message) > 0),
      'a failing source stream: ' + Message);
  finally
    Target.Free;
    Failing.Free;
  end;
end;

{ Every status code raises its class, with the code in Status. }
procedure TestStatusClasses;
const
  Classes: array[1..28] of ExceptClass = (ENorvaneError, ENorvaneConvertError,
    ENorvaneStreamError, ENorvaneReadError, ENorvaneWriteError, ENorvaneFOpenError,
    ENorvaneFCreateError, ENorvaneOutOfMemory, ENorvaneInvalidArgument, ENorvaneBufferTooSmall,
    ENorvaneMinSizeError, ENorvaneModSizeError, ENorvaneCipherFailure, ENorvaneFileError,
    ENorvaneUnknownError, ENorvaneFormatVersionError, ENorvaneFormatModeError,
    ENorvaneFormatReservedError, ENorvaneFormatLengthError, ENorvaneFormatTruncatedError,
    ENorvaneFormatTrailingError, ENorvaneFormatFillError, ENorvaneFormatLineHeaderError,
    ENorvaneFormatLineSizeError, ENorvaneFormatTooLongError, ENorvaneFormatSequenceError,
    ENorvaneFormatUnknownError, ENorvaneDigestMismatchError);
var
  Code: Integer;
begin
  for Code := 1 to 29 do
  begin
    Clear;
    try NorvaneCheck(-Code); except on E: ENorvaneError do Caught(E) end;
    if Code <= High(Classes) then
      Check((Cls = Classes[Code]) and (Status = -Code), string(AnsiString(nv_status_name(-Code))) +
        ' raises ' + Classes[Code].ClassName)
    else
      Check((Cls = ENorvaneUnknownError) and (Status = -Code), 'an unknown code');
    if (Code >= 16) and (Code <= 27) then
      Check(Cls.InheritsFrom(ENorvaneFormatError), 'a codec class derives from ENorvaneFormatError');
  end;
end;

{ ---- Whole files: what confirmed the key, the expected digest, the target kept -------------- }

procedure TestKeyCheck;
const
  Sizes: array[0..3] of Integer = (0, 9, 16, 65537);
  Old: UTF8String = 'the target''s old content';
var
  Plain, Form, Target, Name: string;
  I, ByFill, Got: Integer;
  Text, Whole: TBytes;
  Digest, Other: TNorvaneSha1Digest;
  Input, Output: TMemoryStream;
  Reader: TNorvaneFormReader;
  K: Integer;
begin
  Plain := IncludeTrailingPathDelimiter(WorkDir) + 'check.plain';
  Form := IncludeTrailingPathDelimiter(WorkDir) + 'check.nv';
  Target := IncludeTrailingPathDelimiter(WorkDir) + 'check.target';
  for I := Low(Sizes) to High(Sizes) do
  begin
    Name := IntToStr(Sizes[I]) + ' bytes';
    Text := Pattern(Sizes[I], 5);
    Digest := TNorvaneSha1.Digest(Text);
    Other := TNorvaneSha1.Digest(Pattern(3, 1));
    if Sizes[I] mod 8 <> 0 then
      ByFill := NV_KEY_CHECKED_FILL
    else
      ByFill := NV_KEY_UNCHECKED;
    WriteFileBytes(Plain, Text);
    TNorvaneCodec.EncryptFile(Plain, Form, NV_FORM_BYTES, NV_MODE_CBC, RoundIV, RoundKey);
    Got := TNorvaneCodec.DecryptFile(Form, Target, RoundKey);
    Check((Got = ByFill) and Same(ReadFileBytes(Target), Text),
      'DecryptFile says what the fill confirmed: ' + Name);
    Check(TNorvaneCodec.DecryptFile(Form, Target, RoundKey, Digest) = NV_KEY_CHECKED_DIGEST,
      'DecryptFile with the expected digest: ' + Name);
    Whole := ReadFileBytes(Form);
    Input := TMemoryStream.Create;
    Output := TMemoryStream.Create;
    try
      if Length(Whole) > 0 then
        Input.WriteBuffer(Whole[0], Length(Whole));
      Input.Position := 0;
      Check(TNorvaneCodec.DecryptStream(Input, Output, NorvaneBytes(RoundKey)) = ByFill,
        'DecryptStream says what the fill confirmed: ' + Name);
      Input.Position := 0;
      Clear;
      try
        TNorvaneCodec.DecryptStream(Input, Output, NorvaneBytes(RoundKey), Other);
      except
        on E: ENorvaneError do Caught(E);
      end;
      Check(Cls = ENorvaneDigestMismatchError, 'DecryptStream with another digest: ' + Name);
    finally
      Input.Free;
      Output.Free;
    end;
    Reader := TNorvaneFormReader.Create(NV_FORM_BYTES, NorvaneBytes(RoundKey));
    try
      Clear;
      try
        Reader.KeyCheck;
      except
        on E: ENorvaneError do Caught(E);
      end;
      Check(Cls = ENorvaneFormatSequenceError, 'no key check before Finish: ' + Name);
      Reader.SetTail(Whole);
      Reader.Update(Whole);
      Reader.Finish;
      Check(Reader.KeyCheck = ByFill, 'TNorvaneFormReader.KeyCheck: ' + Name);
    finally
      FreeAndNil(Reader);
    end;
    { A digest that does not match, under the right key or a wrong one, keeps the target. }
    for K := 0 to 1 do
    begin
      WriteFileBytes(Target, NorvaneBytes(Old));
      Clear;
      try
        if K = 0 then
          TNorvaneCodec.DecryptFile(Form, Target, RoundKey, Other)
        else
          TNorvaneCodec.DecryptFile(Form, Target, RoundKey + 'x', Other);
      except
        on E: ENorvaneError do Caught(E);
      end;
      Check(((Cls = ENorvaneDigestMismatchError) or ((K = 1) and (Cls = ENorvaneFormatFillError)))
        and Same(ReadFileBytes(Target), NorvaneBytes(Old)),
        'a digest mismatch keeps the target: ' + Name + ' key ' + IntToStr(K));
    end;
  end;
  { Keys and IVs are checked before the target is touched. }
  WriteFileBytes(Target, NorvaneBytes(Old));
  Clear;
  try
    TNorvaneCodec.DecryptFile(Form, Target, UTF8String('short'));
  except
    on E: ENorvaneError do Caught(E);
  end;
  Check((Cls = ENorvaneError) and Same(ReadFileBytes(Target), NorvaneBytes(Old)),
    'DecryptFile with a short key keeps the target');
end;

{ ---- One object on several threads --------------------------------------------------------- }

const
  HammerRounds = 4000;

type
  { Updates one shared hash with the same piece, now and then cloning it. }
  TSha1Hammer = class(TThread)
  private
    FHash: TNorvaneSha1;
    FPiece: TBytes;
  protected
    procedure Execute; override;
  public
    Failure: string;
    constructor Create(AHash: TNorvaneSha1; const APiece: TBytes);
  end;

constructor TSha1Hammer.Create(AHash: TNorvaneSha1; const APiece: TBytes);
begin
  inherited Create(True);
  FHash := AHash;
  FPiece := APiece;
  Failure := '';
end;

procedure TSha1Hammer.Execute;
var
  I: Integer;
  Copied: TNorvaneSha1;
begin
  try
    for I := 1 to HammerRounds do
    begin
      FHash.Update(FPiece);
      if I mod 500 = 0 then
      begin
        Copied := FHash.Clone;
        FreeAndNil(Copied);
      end;
    end;
  except
    on E: Exception do
      Failure := E.ClassName + ': ' + E.Message;
  end;
end;

{ Eight threads update one hash: the critical section makes them take turns, so the digest is
  the one of all their pieces (all alike, so their order does not matter). }
procedure TestSharedSha1;
const
  Threads = 8;
var
  Shared: TNorvaneSha1;
  All: array[0..Threads - 1] of TSha1Hammer;
  Piece, Whole: TBytes;
  Digest, Final: TNorvaneSha1Digest;
  I: Integer;
  Failures: string;
begin
  Piece := Pattern(64, 3);
  Shared := TNorvaneSha1.Create;
  try
    for I := 0 to Threads - 1 do
      All[I] := TSha1Hammer.Create(Shared, Piece);
    for I := 0 to Threads - 1 do
      All[I].Start;
    Failures := '';
    for I := 0 to Threads - 1 do
    begin
      All[I].WaitFor;
      Failures := Failures + All[I].Failure;
      FreeAndNil(All[I]);
    end;
    Check(Failures = '', 'eight threads on one TNorvaneSha1: ' + Failures);
    Whole := nil;
    SetLength(Whole, Threads * HammerRounds * Length(Piece));
    for I := 0 to Threads * HammerRounds - 1 do
      Move(Piece[0], Whole[I * Length(Piece)], Length(Piece));
    Digest := TNorvaneSha1.Digest(Whole);
    Final := Shared.Final;
    Check(CompareMem(@Final[0], @Digest[0], SizeOf(Digest)),
      'eight threads on one TNorvaneSha1 give the digest of all pieces');
  finally
    FreeAndNil(Shared);
  end;
end;

{ ---- The one table of format verdicts (tests/data/format_policy.tsv) ------------------------ }

function SplitTabs(const Line: string): TStringList;
var
  From, I: Integer;
begin
  Result := TStringList.Create;
  From := 1;
  for I := 1 to Length(Line) + 1 do
    if (I > Length(Line)) or (Line[I] = #9) then
    begin
      Result.Add(Copy(Line, From, I - From));
      From := I + 1;
    end;
end;

{ The verdict of one way of deciphering: 'NV_OK' and the text, or the status name and the
  message of the exception, which must be the class of its code. }
procedure Verdict(const Way: string; E: Exception; const Text: TBytes; const Row: TStringList);
var
  Name, Msg, Hex: string;
begin
  if E = nil then
  begin
    Name := 'NV_OK';
    Msg := '-';
    Hex := BytesHex(Text);
    if Hex = '' then
      Hex := '-';
  end
  else if E is ENorvaneError then
  begin
    Name := string(AnsiString(nv_status_name(ENorvaneError(E).Status)));
    Msg := E.Message;
    Hex := Row[5];
    Check(E is ENorvaneFormatError, Row[0] + ' (' + Way + '): a codec class, not ' + E.ClassName);
  end
  else
  begin
    Name := E.ClassName;
    Msg := E.Message;
    Hex := '';
  end;
  Check((Name = Row[3]) and (Msg = Row[4]) and (Hex = Row[5]), Row[0] + ' (' + Way + '): got ' +
    Name + ' "' + Msg + '" ' + Hex + ', expected ' + Row[3] + ' "' + Row[4] + '" ' + Row[5]);
end;

procedure TestPolicy(const Path: string);
var
  Lines, Row: TStringList;
  I, J, Rows, Form: Integer;
  Input, Text: TBytes;
  Source, Target: TMemoryStream;
  R: TNorvaneFormReader;
  InFile, OutFile: string;
begin
  InFile := IncludeTrailingPathDelimiter(WorkDir) + 'policy.in';
  OutFile := IncludeTrailingPathDelimiter(WorkDir) + 'policy.out';
  Rows := 0;
  Lines := TStringList.Create;
  try
    Lines.LoadFromFile(Path);
    for I := 0 to Lines.Count - 1 do
    begin
      if (Lines[I] = '') or (Lines[I][1] = '#') then
        Continue;
      Row := SplitTabs(Lines[I]);
      try
        if Row.Count <> 6 then
        begin
          Check(False, 'a policy row of 6 columns: line ' + IntToStr(I + 1));
          Continue;
        end;
        Inc(Rows);
        Input := HexToBytes(Row[2]);
        { Whole, from a stream that can seek. }
        Source := TMemoryStream.Create;
        Target := TMemoryStream.Create;
        try
          if Length(Input) > 0 then
            Source.WriteBuffer(Input[0], Length(Input));
          Source.Position := 0;
          try
            TNorvaneCodec.DecryptStream(Source, Target, NorvaneBytes(UTF8String(Row[1])));
            Verdict('stream', nil, StreamBytes(Target), Row);
          except
            on E: Exception do
              Verdict('stream', E, nil, Row);
          end;
        finally
          Source.Free;
          Target.Free;
        end;
        { Whole, from a file by name to another. }
        WriteFileBytes(InFile, Input);
        try
          TNorvaneCodec.DecryptFile(InFile, OutFile, UTF8String(Row[1]));
          Verdict('file', nil, ReadFileBytes(OutFile), Row);
        except
          on E: Exception do
            Verdict('file', E, nil, Row);
        end;
        { A reader of the guessed form, in pieces of one byte. }
        Text := nil;
        try
          if Length(Input) > 64 then
            Form := TNorvaneCodec.GuessForm(Input[0], 64)
          else
            Form := TNorvaneCodec.GuessForm(Input);
          R := TNorvaneFormReader.Create(Form, NorvaneBytes(UTF8String(Row[1])));
          try
            R.SetTail(Input);
            for J := 0 to High(Input) do
              Text := Concat(Text, R.Update(Copy(Input, J, 1)));
            R.Finish;
          finally
            R.Free;
          end;
          Verdict('reader in pieces of 1', nil, Text, Row);
        except
          on E: Exception do
            Verdict('reader in pieces of 1', E, nil, Row);
        end;
      finally
        Row.Free;
      end;
    end;
  finally
    Lines.Free;
  end;
  Check(Rows >= 20, 'the policy table has its rows (' + IntToStr(Rows) + ')');
end;

begin
  if ParamCount <> 4 then
  begin
    WriteLn('usage: norvane_pascal_test VECTORS REFERENCE TOOL WORK');
    Halt(2);
  end;
  ToolPath := ParamStr(3);
  WorkDir := ParamStr(4);
  ForceDirectories(WorkDir);
  WriteLn('library: ', NorvaneLibraryName, ' ', NorvanePackageVersion);
  try
    TestSha1Vectors(ParamStr(1));
    TestBlowfishVectors(ParamStr(1));
    TestOwnCipherKnownAnswers;
    TestReference(ParamStr(2));
    TestErrors;
    TestCpuPaths;
    TestStatusClasses;
    TestCodec;
    TestKeyCheck;
    TestSharedSha1;
    TestPolicy(IncludeTrailingPathDelimiter(ParamStr(1)) + 'format_policy.tsv');
    TestToolRoundTrips;
  except
    on E: Exception do
      Check(False, 'unexpected ' + E.ClassName + ': ' + E.Message);
  end;
  WriteLn(Passed, ' passed, ', Failed, ' failed');
  if Failed > 0 then
    Halt(1);
end.
