{ Norvane: classes over the norvane C interface for Free Pascal and Delphi.

  TNorvaneCipher is the own cipher's front end (modes, IV, buffers in place, the printable
  line, TStream and files in place), TNorvaneCodec the library's codec of its file formats
  (whole files and streams in the byte form or as a printable line), TNorvaneFormWriter and
  TNorvaneFormReader the same codec piece by piece, TNorvaneSha1 the SHA-1 hash,
  TNorvaneBlowfish the Blowfish component. Each object owns one library handle, freed and
  wiped by Free (FreeAndNil where the variable lives on: a second Free of the same object is
  an access violation, as for any Pascal object). A failed call raises ENorvaneError (or the
  subclass of its status) with the library's own message. Each object holds a critical
  section around its native calls, so that threads sharing one object take turns and cannot
  corrupt its native state (the order of their calls is still theirs to arrange); distinct
  objects run on different threads at once. A program that starts threads on Unix uses the
  cthreads unit first, as every threaded Free Pascal program does.

  Keys, texts and data are byte strings: TBytes, or UTF8String for text (a Delphi string
  passed there is encoded as UTF-8). Printable lines are ASCII, as AnsiString. }
unit Norvane;

{$IFDEF FPC}
  {$MODE DELPHI}
{$ENDIF}

interface

uses
  {$IFDEF MSWINDOWS}Windows,{$ENDIF}
  SysUtils, Classes, SyncObjs, NorvaneApi;

type
  ENorvaneError = class(Exception)
  private
    FStatus: Integer;
  public
    constructor CreateStatus(AStatus: Integer; const AMessage: string);
    { The NV_E_* code of the failure. }
    property Status: Integer read FStatus;
  end;
  ENorvaneConvertError = class(ENorvaneError);
  ENorvaneStreamError = class(ENorvaneError);
  ENorvaneReadError = class(ENorvaneStreamError);
  ENorvaneWriteError = class(ENorvaneStreamError);
  ENorvaneFOpenError = class(ENorvaneStreamError);
  ENorvaneFCreateError = class(ENorvaneStreamError);
  ENorvaneOutOfMemory = class(ENorvaneError);
  ENorvaneInvalidArgument = class(ENorvaneError);
  ENorvaneBufferTooSmall = class(ENorvaneError);
  ENorvaneMinSizeError = class(ENorvaneError);
  ENorvaneModSizeError = class(ENorvaneError);
  ENorvaneCipherFailure = class(ENorvaneError);
  ENorvaneFileError = class(ENorvaneError);
  ENorvaneUnknownError = class(ENorvaneError);
  { The codec's checks (NV_E_FORMAT_*), one class each. }
  ENorvaneFormatError = class(ENorvaneError);
  ENorvaneFormatVersionError = class(ENorvaneFormatError);
  ENorvaneFormatModeError = class(ENorvaneFormatError);
  ENorvaneFormatReservedError = class(ENorvaneFormatError);
  ENorvaneFormatLengthError = class(ENorvaneFormatError);
  ENorvaneFormatTruncatedError = class(ENorvaneFormatError);
  ENorvaneFormatTrailingError = class(ENorvaneFormatError);
  ENorvaneFormatFillError = class(ENorvaneFormatError);
  ENorvaneFormatLineHeaderError = class(ENorvaneFormatError);
  ENorvaneFormatLineSizeError = class(ENorvaneFormatError);
  ENorvaneFormatTooLongError = class(ENorvaneFormatError);
  ENorvaneFormatSequenceError = class(ENorvaneFormatError);
  ENorvaneFormatUnknownError = class(ENorvaneFormatError);
  { The deciphered text's SHA-1 is not the one expected (a wrong key or another text). }
  ENorvaneDigestMismatchError = class(ENorvaneError);

  TNorvaneBlock = array[0..NV_BLOCK_SIZE - 1] of Byte;
  TNorvaneSha1Digest = array[0..NV_SHA1_DIGEST_SIZE - 1] of Byte;

  { The base of the classes that own a handle: the critical section around its calls. }
  TNorvaneLocked = class
  private
    FLock: TCriticalSection;
  protected
    procedure Lock;
    procedure Unlock;
  public
    constructor Create;
    destructor Destroy; override;
  end;

  TNorvaneCipher = class(TNorvaneLocked)
  private
    FHandle: Pnv_cipher;
    function GetMode: Integer;
    procedure SetMode(AValue: Integer);
    function GetIV: TNorvaneBlock;
    procedure SetIV(const AValue: TNorvaneBlock);
    procedure RunStream(AStream: TStream; const Key: TBytes; Encrypt: Boolean);
  public
    { A cipher in Mode (NV_MODE_*), its IV not set (all zero). }
    constructor Create(AMode: Integer = NV_MODE_ECB);
    destructor Destroy; override;
    { NV_MODE_*; deciphering a line sets it from the line. }
    property Mode: Integer read GetMode write SetMode;
    { The IV for enciphering in a chained mode; all zero means not set. }
    property IV: TNorvaneBlock read GetIV write SetIV;
    { Count bytes (at least 8, a multiple of 8) in place; in a chained mode the last 8 bytes
      are the IV slot. }
    procedure EncryptBuffer(var Buffer; Count: Int32; const Key: TBytes);
    procedure DecryptBuffer(var Buffer; Count: Int32; const Key: TBytes);
    { The same on a copy of Data. }
    function Encrypt(const Data, Key: TBytes): TBytes; overload;
    function Encrypt(const Data: TBytes; const Key: UTF8String): TBytes; overload;
    function Decrypt(const Data, Key: TBytes): TBytes; overload;
    function Decrypt(const Data: TBytes; const Key: UTF8String): TBytes; overload;
    { The printable line's size for a text of TextLength bytes in the current mode. }
    function StringSize(TextLength: NativeUInt): NativeUInt;
    { The text as one printable line (with the IV in a chained mode). }
    function EncryptString(const Text, Key: TBytes): AnsiString; overload;
    function EncryptString(const Text, Key: UTF8String): AnsiString; overload;
    { The line deciphered with its fill bytes and one more zero byte. }
    function DecryptString(const Line: AnsiString; const Key: TBytes;
      Filter: Boolean = False): TBytes; overload;
    function DecryptString(const Line: AnsiString; const Key: UTF8String;
      Filter: Boolean = False): TBytes; overload;
    { The line deciphered to exactly the original text; Filter drops the characters outside
      the line's alphabet (line breaks, blanks) after the header. }
    function DecryptText(const Line: AnsiString; const Key: TBytes;
      Filter: Boolean = False): TBytes; overload;
    function DecryptText(const Line: AnsiString; const Key: UTF8String;
      Filter: Boolean = False): TBytes; overload;
    { AStream from its position to its end, in place (the IV appended in a chained mode, and
      cut off again when deciphering). }
    procedure EncryptStream(AStream: TStream; const Key: TBytes); overload;
    procedure EncryptStream(AStream: TStream; const Key: UTF8String); overload;
    procedure DecryptStream(AStream: TStream; const Key: TBytes); overload;
    procedure DecryptStream(AStream: TStream; const Key: UTF8String); overload;
    { The file named Path from byte Position on, in place. }
    procedure EncryptFile(const Path: string; Position: Int64; const Key: TBytes); overload;
    procedure EncryptFile(const Path: string; Position: Int64; const Key: UTF8String); overload;
    procedure DecryptFile(const Path: string; Position: Int64; const Key: TBytes); overload;
    procedure DecryptFile(const Path: string; Position: Int64; const Key: UTF8String); overload;
    property Handle: Pnv_cipher read FHandle;
  end;

  { The library's codec of its file formats (docs/file-formats.md): the byte form
    (NV_FORM_BYTES) and the printable line (NV_FORM_LINE), written and read in fixed memory
    with every check of the format, each failure its ENorvaneFormatError class. Files go from
    Source to Target (never the same file): a regular Target is replaced all or nothing and
    stays as it was on every failure, a device or FIFO is written directly; streams go from
    Source's position to Target's. Deciphering takes the form from the input's first bytes
    and needs a Source that can seek in a chained mode (the IV lies behind the data). What a
    failed stream call wrote to Target must be discarded. In ECB the IV is not used: the overloads without
    one are for ECB (a chained mode without an IV is refused). }
  TNorvaneCodec = class
  public
    { True for CBC, CFB and OFB (the IV is stored behind the data), False for ECB. }
    class function IsChained(Mode: Integer): Boolean;
    { 'ecb', 'cbc', 'cfb' or 'ofb', and back. }
    class function ModeName(Mode: Integer): string;
    class function ModeFromName(const Name: string): Integer;
    { The form (NV_FORM_*) of an input from its first bytes (up to 64). }
    class function GuessForm(const First; Count: NativeUInt): Integer; overload;
    class function GuessForm(const First: TBytes): Integer; overload;
    { The exact size that Form takes for a text of TextLength bytes in Mode. }
    class function Size(Form, Mode: Integer; TextLength: UInt64): UInt64;
    class procedure EncryptFile(const Source, Target: string; Form, Mode: Integer;
      const IV: TNorvaneBlock; const Key: TBytes); overload;
    class procedure EncryptFile(const Source, Target: string; Form, Mode: Integer;
      const IV: TNorvaneBlock; const Key: UTF8String); overload;
    class procedure EncryptFile(const Source, Target: string; Form, Mode: Integer;
      const Key: TBytes); overload;
    class procedure EncryptFile(const Source, Target: string; Form, Mode: Integer;
      const Key: UTF8String); overload;
    { Deciphering returns what confirmed the key (NV_KEY_*): the fill (NV_KEY_CHECKED_FILL),
      or nothing (NV_KEY_UNCHECKED: a text of a multiple of 8 bytes deciphers under any key).
      With ExpectSha1, the text's SHA-1 known from elsewhere: another text raises
      ENorvaneDigestMismatchError and a regular Target stays as it was, as on every failure;
      a match returns NV_KEY_CHECKED_DIGEST. }
    class function DecryptFile(const Source, Target: string; const Key: TBytes): Integer; overload;
    class function DecryptFile(const Source, Target: string; const Key: UTF8String): Integer;
      overload;
    class function DecryptFile(const Source, Target: string; const Key: TBytes;
      const ExpectSha1: TNorvaneSha1Digest): Integer; overload;
    class function DecryptFile(const Source, Target: string; const Key: UTF8String;
      const ExpectSha1: TNorvaneSha1Digest): Integer; overload;
    { TextLength bytes of Source (which need not seek) into Target in Form. }
    class procedure EncryptStream(Source: TStream; TextLength: Int64; Target: TStream;
      Form, Mode: Integer; const IV: TNorvaneBlock; const Key: TBytes); overload;
    class procedure EncryptStream(Source: TStream; TextLength: Int64; Target: TStream;
      Form, Mode: Integer; const Key: TBytes); overload;
    { Source from its position to its end, into Target; the result and ExpectSha1 as for
      DecryptFile (on a mismatch Target holds the text, which must be discarded). }
    class function DecryptStream(Source, Target: TStream; const Key: TBytes): Integer; overload;
    class function DecryptStream(Source, Target: TStream; const Key: TBytes;
      const ExpectSha1: TNorvaneSha1Digest): Integer; overload;
  end;

  { A writer of the codec: a text of announced length in pieces, its form out in pieces. Each
    call gives what is ready, into the caller's buffer of at least UpdateBound(Count) or
    FinishBound bytes, or as new TBytes. After a failure the writer is spent. }
  TNorvaneFormWriter = class(TNorvaneLocked)
  private
    FHandle: Pnv_writer;
    FForm: Integer;
    function Run(Text: Pointer; Count: NativeUInt; Output: Pointer; OutputSize: NativeUInt;
      Finishing: Boolean): NativeUInt;
    function RunBytes(Text: Pointer; Count: NativeUInt; Finishing: Boolean): TBytes;
  public
    constructor Create(AForm, Mode: Integer; const IV: TNorvaneBlock; const Key: TBytes;
      TextLength: UInt64); overload;
    { ECB: no IV. }
    constructor Create(AForm, Mode: Integer; const Key: TBytes; TextLength: UInt64); overload;
    destructor Destroy; override;
    function UpdateBound(Count: NativeUInt): NativeUInt;
    function FinishBound: NativeUInt;
    { Text is the first byte of Count (Data[0] for a TBytes), as Output of OutputSize. }
    function Update(const Text; Count: NativeUInt; var Output;
      OutputSize: NativeUInt): NativeUInt; overload;
    function Update(const Text: TBytes): TBytes; overload;
    { The rest; less text than announced fails. }
    function Finish(var Output; OutputSize: NativeUInt): NativeUInt; overload;
    function Finish: TBytes; overload;
    property Form: Integer read FForm;
    property Handle: Pnv_writer read FHandle;
  end;

  { What a reader's header says. }
  TNorvaneFormHeader = record
    Mode: Integer;
    TextLength: Int64;
    { The reader needs the IV before the data (a chained mode). }
    NeedsIV: Boolean;
    { The byte form: where the IV lies in the input; a line: 0. }
    IVOffset: UInt64;
  end;

  { A reader of the codec: the form in pieces, the text out in pieces. In a chained mode the
    IV comes first: SetTail with the input's last bytes before the data (any amount that
    holds the IV), or, for the byte form, the header's 12 bytes alone, Header and SetIV.
    Finish runs the size and fill checks; when any call fails, the text given out so far
    must be discarded, and the reader is spent. }
  TNorvaneFormReader = class(TNorvaneLocked)
  private
    FHandle: Pnv_reader;
    FForm: Integer;
  public
    constructor Create(AForm: Integer; const Key: TBytes);
    destructor Destroy; override;
    { The byte form: the whole input's size, for the size checks right after the header. }
    procedure SetInputSize(Size: UInt64);
    procedure SetTail(const Tail; Count: NativeUInt); overload;
    procedure SetTail(const Tail: TBytes); overload;
    function UpdateBound(Count: NativeUInt): NativeUInt;
    function Update(const Data; Count: NativeUInt; var Output;
      OutputSize: NativeUInt): NativeUInt; overload;
    function Update(const Data: TBytes): TBytes; overload;
    { False until the header has been read. }
    function Header(out Value: TNorvaneFormHeader): Boolean;
    procedure SetIV(const IV: TNorvaneBlock);
    procedure Finish;
    { After a successful Finish: NV_KEY_CHECKED_FILL when the fill confirmed the key,
      NV_KEY_UNCHECKED for a text of a multiple of 8 bytes. Before it, ENorvaneFormatSequenceError. }
    function KeyCheck: Integer;
    property Form: Integer read FForm;
    property Handle: Pnv_reader read FHandle;
  end;

  TNorvaneSha1 = class(TNorvaneLocked)
  private
    FHandle: Pnv_sha1;
  public
    { Takes over a handle that the caller created (the clone). }
    constructor CreateFrom(AHandle: Pnv_sha1);
  public
    { A hash ready for Update. }
    constructor Create;
    destructor Destroy; override;
    { A new hash in exactly this one's state. }
    function Clone: TNorvaneSha1;
    procedure Init;
    procedure Update(const Data; Count: NativeUInt); overload;
    procedure Update(const Data: TBytes); overload;
    procedure Update(const Text: UTF8String); overload;
    { The digest; the state is burnt (Init starts a new message). }
    function Final: TNorvaneSha1Digest;
    procedure Burn;
    class function Digest(const Data: TBytes): TNorvaneSha1Digest; overload;
    class function Digest(const Text: UTF8String): TNorvaneSha1Digest; overload;
    property Handle: Pnv_sha1 read FHandle;
  end;

  TNorvaneBlowfish = class(TNorvaneLocked)
  private
    FHandle: Pnv_blowfish;
    { The chained operation that the chaining vector continues: 0 none (after Init, Reset
      or Burn), else 1 + 2 * (Kind - 1) + Ord(not Encrypt) for CBC (Kind 1) and CFB8 (2). }
    FChain: Integer;
    procedure Run(Encrypt: Boolean; const Data: TBytes; var Output: TBytes; Kind: Integer);
  public
    { A cipher that is not keyed yet. }
    constructor Create; overload;
    { Keyed with Key (1 to 56 bytes) and the IV derived from it. }
    constructor Create(const Key: TBytes); overload;
    destructor Destroy; override;
    procedure Init(const Key: TBytes); overload;
    procedure Init(const Key: TBytes; const AIV: TNorvaneBlock); overload;
    { Keyed with the SHA-1 digest of Passphrase. }
    procedure InitStr(const Passphrase: TBytes); overload;
    procedure InitStr(const Passphrase: UTF8String); overload;
    { Back to the chaining vector of the last Init. }
    procedure Reset;
    procedure Burn;
    function EncryptECB(const Block: TNorvaneBlock): TNorvaneBlock;
    function DecryptECB(const Block: TNorvaneBlock): TNorvaneBlock;
    { Whole 8-byte blocks, each alone. }
    function EncryptECBBlocks(const Data: TBytes): TBytes;
    function DecryptECBBlocks(const Data: TBytes): TBytes;
    { Chained; consecutive calls continue the chain. The component has one chaining vector
      for both directions and both modes, so a call that would continue another mode or
      direction's chain (and give garbage) is refused: call Reset (or Init) first. }
    function EncryptCBC(const Data: TBytes): TBytes;
    function DecryptCBC(const Data: TBytes): TBytes;
    function EncryptCFB8(const Data: TBytes): TBytes;
    function DecryptCFB8(const Data: TBytes): TBytes;
    property Handle: Pnv_blowfish read FHandle;
  end;

{ Raises the exception of Status (with this thread's last message) unless it is NV_OK. }
procedure NorvaneCheck(Status: Integer);
{ The bytes of a UTF-8 text. }
function NorvaneBytes(const Text: UTF8String): TBytes;
{ The identity of the loaded library. }
function NorvaneLibraryName: string;
function NorvanePackageVersion: string;
{ The path that Algorithm (NV_CPU_*) takes on this processor ('scalar-lanes', 'sha-ni', ...),
  '' for an unknown algorithm. }
function NorvaneCpuPath(Algorithm: Integer): string;
{ Makes Algorithm take the path called Path (a name NorvaneCpuPath gives) from now on, in
  every thread; '' gives the path the process started with back. A name this build does not
  know or a path this processor cannot run raises ENorvaneInvalidArgument, changing nothing. }
procedure NorvaneSetCpuPath(Algorithm: Integer; const Path: string);
{ The names of NORVANE_CPU_DISABLE and NORVANE_CPU_PATH that the library did not take, one
  line each with the accepted words; '' when there is none. }
function NorvaneCpuNamesRefused: string;
{ The cell of the static table in Row, Col (0 to 255). }
function NorvaneTableCell(Row, Col: Cardinal): Word;
procedure NorvaneTableSave(const Path: string);

implementation

constructor ENorvaneError.CreateStatus(AStatus: Integer; const AMessage: string);
begin
  inherited Create(AMessage);
  FStatus := AStatus;
end;

procedure NorvaneCheck(Status: Integer);
var
  Text: string;
begin
  if Status = NV_OK then
    Exit;
  Text := string(AnsiString(nv_last_error_message));
  if Text = '' then
    Text := string(AnsiString(nv_status_name(Status)));
  case Status of
    NV_E_CONVERT: raise ENorvaneConvertError.CreateStatus(Status, Text);
    NV_E_STREAM: raise ENorvaneStreamError.CreateStatus(Status, Text);
    NV_E_READ: raise ENorvaneReadError.CreateStatus(Status, Text);
    NV_E_WRITE: raise ENorvaneWriteError.CreateStatus(Status, Text);
    NV_E_FOPEN: raise ENorvaneFOpenError.CreateStatus(Status, Text);
    NV_E_FCREATE: raise ENorvaneFCreateError.CreateStatus(Status, Text);
    NV_E_NO_MEMORY: raise ENorvaneOutOfMemory.CreateStatus(Status, Text);
    NV_E_INVALID_ARGUMENT: raise ENorvaneInvalidArgument.CreateStatus(Status, Text);
    NV_E_BUFFER_TOO_SMALL: raise ENorvaneBufferTooSmall.CreateStatus(Status, Text);
    NV_E_MIN_SIZE: raise ENorvaneMinSizeError.CreateStatus(Status, Text);
    NV_E_MOD_SIZE: raise ENorvaneModSizeError.CreateStatus(Status, Text);
    NV_E_CIPHER_FAILURE: raise ENorvaneCipherFailure.CreateStatus(Status, Text);
    NV_E_FILE: raise ENorvaneFileError.CreateStatus(Status, Text);
    NV_E_EXCEPTION: raise ENorvaneError.CreateStatus(Status, Text);
    NV_E_FORMAT_VERSION: raise ENorvaneFormatVersionError.CreateStatus(Status, Text);
    NV_E_FORMAT_MODE: raise ENorvaneFormatModeError.CreateStatus(Status, Text);
    NV_E_FORMAT_RESERVED: raise ENorvaneFormatReservedError.CreateStatus(Status, Text);
    NV_E_FORMAT_LENGTH: raise ENorvaneFormatLengthError.CreateStatus(Status, Text);
    NV_E_FORMAT_TRUNCATED: raise ENorvaneFormatTruncatedError.CreateStatus(Status, Text);
    NV_E_FORMAT_TRAILING: raise ENorvaneFormatTrailingError.CreateStatus(Status, Text);
    NV_E_FORMAT_FILL: raise ENorvaneFormatFillError.CreateStatus(Status, Text);
    NV_E_FORMAT_LINE_HEADER: raise ENorvaneFormatLineHeaderError.CreateStatus(Status, Text);
    NV_E_FORMAT_LINE_SIZE: raise ENorvaneFormatLineSizeError.CreateStatus(Status, Text);
    NV_E_FORMAT_TOO_LONG: raise ENorvaneFormatTooLongError.CreateStatus(Status, Text);
    NV_E_FORMAT_SEQUENCE: raise ENorvaneFormatSequenceError.CreateStatus(Status, Text);
    NV_E_FORMAT_UNKNOWN: raise ENorvaneFormatUnknownError.CreateStatus(Status, Text);
    NV_E_DIGEST_MISMATCH: raise ENorvaneDigestMismatchError.CreateStatus(Status, Text);
  else
    raise ENorvaneUnknownError.CreateStatus(Status, Text);
  end;
end;

procedure Refuse(const Text: string);
begin
  raise ENorvaneInvalidArgument.CreateStatus(NV_E_INVALID_ARGUMENT, Text);
end;

function NorvaneBytes(const Text: UTF8String): TBytes;
begin
  Result := nil;
  SetLength(Result, Length(Text));
  if Length(Text) > 0 then
    Move(Text[1], Result[0], Length(Text));
end;

{ A pointer to the first byte, or nil for no bytes (the library accepts nil with length 0). }
function At(const Data: TBytes): Pointer;
begin
  if Length(Data) = 0 then
    Result := nil
  else
    Result := @Data[0];
end;

{ The own cipher's buffer calls take a signed 32-bit count: a longer buffer is refused
  rather than cut to another length. }
function Count32(Count: Int64): Int32;
begin
  if (Count < 0) or (Count > High(Int32)) then
    Refuse('a buffer of ' + IntToStr(Count) + ' bytes (at most 2147483647)');
  Result := Int32(Count);
end;

{ Overwrites a copy of a key or a text before it is released. }
procedure Wipe(var Data: TBytes);
begin
  if Length(Data) > 0 then
    FillChar(Data[0], Length(Data), 0);
end;

{ A file name as the library passes it to the system: UTF-8 outside Windows; on Windows the
  ANSI code page, which the library's file calls use, refusing any name that it cannot hold
  exactly (a best-fit replacement could name another file). A zero character would cut the
  name short, so it is refused everywhere. }
function NativePath(const Path: string): RawByteString;
{$IFDEF MSWINDOWS}
const
  WC_NO_BEST_FIT_CHARS = $400;
var
  Wide: UnicodeString;
  Size: Integer;
  UsedDefault: BOOL;
{$ELSE}
{$IFDEF UNICODE}
var
  Utf8: UTF8String;
{$ENDIF}
{$ENDIF}
begin
  if Pos(#0, Path) > 0 then
    Refuse('a file name holds a zero character');
{$IFDEF MSWINDOWS}
  Wide := UnicodeString(Path);
  Result := '';
  if Wide = '' then
    Exit;
  UsedDefault := False;
  Size := WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, PWideChar(Wide), Length(Wide), nil,
    0, nil, @UsedDefault);
  if Size <= 0 then
    Refuse('a file name cannot be converted to the ANSI code page');
  SetLength(Result, Size);
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, PWideChar(Wide), Length(Wide),
    PAnsiChar(Result), Size, nil, @UsedDefault);
  if UsedDefault then
    Refuse('a file name holds characters outside the ANSI code page: ' + Path);
{$ELSE}
  { The bytes themselves, without a code page conversion: a Unicode string as UTF-8, an
    AnsiString (Free Pascal's string) as the bytes that the program's own file calls use. }
{$IFDEF UNICODE}
  Utf8 := UTF8Encode(Path);
  SetLength(Result, Length(Utf8));
  if Length(Utf8) > 0 then
    Move(Utf8[1], Result[1], Length(Utf8));
{$ELSE}
  SetLength(Result, Length(Path));
  if Length(Path) > 0 then
    Move(Path[1], Result[1], Length(Path));
{$ENDIF}
{$ENDIF}
end;

function NorvaneLibraryName: string;
begin
  Result := string(AnsiString(nv_library_name));
end;

function NorvanePackageVersion: string;
begin
  Result := string(AnsiString(nv_package_version));
end;

function NorvaneCpuPath(Algorithm: Integer): string;
begin
  Result := string(AnsiString(nv_cpu_path(Algorithm)));
end;

procedure NorvaneSetCpuPath(Algorithm: Integer; const Path: string);
var
  Name: AnsiString;
begin
  Name := AnsiString(Path);
  if Pos(#0, Name) > 0 then
    Refuse('a path name holds a zero character');
  NorvaneCheck(nv_set_cpu_path(Algorithm, PAnsiChar(Name)));
end;

function NorvaneCpuNamesRefused: string;
var
  Needed: nv_size;
  Text: AnsiString;
begin
  Needed := 0;
  NorvaneCheck(nv_cpu_names_refused(nil, 0, @Needed));
  Text := '';
  SetLength(Text, Needed);
  NorvaneCheck(nv_cpu_names_refused(PAnsiChar(Text), Needed, @Needed));
  SetLength(Text, Needed - 1);
  Result := string(Text);
end;

function NorvaneTableCell(Row, Col: Cardinal): Word;
begin
  NorvaneCheck(nv_table_cell(Row, Col, @Result));
end;

procedure NorvaneTableSave(const Path: string);
begin
  NorvaneCheck(nv_table_save(PAnsiChar(NativePath(Path))));
end;

{ ---- TNorvaneLocked ------------------------------------------------------------------- }

constructor TNorvaneLocked.Create;
begin
  inherited Create;
  FLock := TCriticalSection.Create;
end;

destructor TNorvaneLocked.Destroy;
begin
  FreeAndNil(FLock);
  inherited Destroy;
end;

procedure TNorvaneLocked.Lock;
begin
  if FLock <> nil then
    FLock.Acquire;
end;

procedure TNorvaneLocked.Unlock;
begin
  if FLock <> nil then
    FLock.Release;
end;

{ ---- The stream callbacks: a TStream behind the library's window --------------------- }

type
  TStreamContext = record
    Stream: TStream;
    Failure: string; { the message of an exception that a callback caught }
  end;
  PStreamContext = ^TStreamContext;

{ Exceptions must not cross the library's frames: each callback catches every one, keeps
  the first one's message and reports the failure as a negative result. }
function Failed(context: Pointer): Int32;
begin
  if PStreamContext(context)^.Failure = '' then
  begin
    if ExceptObject is Exception then
      PStreamContext(context)^.Failure := Exception(ExceptObject).Message
    else
      PStreamContext(context)^.Failure := 'an exception of the stream';
  end;
  Result := -1;
end;

function StreamRead(context: Pointer; buffer: Pointer; count: Int32): Int32;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF};
begin
  try
    Result := PStreamContext(context)^.Stream.Read(buffer^, count);
  except
    Result := Failed(context);
  end;
end;

function StreamWrite(context: Pointer; buffer: Pointer; count: Int32): Int32;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF};
begin
  try
    Result := PStreamContext(context)^.Stream.Write(buffer^, count);
  except
    Result := Failed(context);
  end;
end;

function StreamSeek(context: Pointer; offset: Int64; origin: Int32): Int64;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF};
begin
  try
    case origin of
      NV_SEEK_BEGIN: Result := PStreamContext(context)^.Stream.Seek(offset, soBeginning);
      NV_SEEK_CURRENT: Result := PStreamContext(context)^.Stream.Seek(offset, soCurrent);
      NV_SEEK_END: Result := PStreamContext(context)^.Stream.Seek(offset, soEnd);
    else
      Result := -1;
    end;
  except
    Result := Failed(context);
  end;
end;

function StreamSize(context: Pointer): Int64;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF};
begin
  try
    Result := PStreamContext(context)^.Stream.Size;
  except
    Result := Failed(context);
  end;
end;

function StreamSetSize(context: Pointer; size: Int64): Int32;
  {$IFDEF WIN32}stdcall{$ELSE}cdecl{$ENDIF};
begin
  try
    PStreamContext(context)^.Stream.Size := size;
    Result := 0;
  except
    Result := Failed(context);
  end;
end;

{ ---- TNorvaneCipher ------------------------------------------------------------------- }

constructor TNorvaneCipher.Create(AMode: Integer);
begin
  inherited Create;
  NorvaneCheck(nv_cipher_create(@FHandle));
  SetMode(AMode);
end;

destructor TNorvaneCipher.Destroy;
begin
  Lock;
  try
    nv_cipher_destroy(FHandle);
    FHandle := nil;
  finally
    Unlock;
  end;
  inherited Destroy;
end;

function TNorvaneCipher.GetMode: Integer;
begin
  Lock;
  try
    NorvaneCheck(nv_cipher_get_mode(FHandle, @Result));
  finally
    Unlock;
  end;
end;

procedure TNorvaneCipher.SetMode(AValue: Integer);
begin
  Lock;
  try
    NorvaneCheck(nv_cipher_set_mode(FHandle, AValue));
  finally
    Unlock;
  end;
end;

function TNorvaneCipher.GetIV: TNorvaneBlock;
begin
  Lock;
  try
    NorvaneCheck(nv_cipher_get_iv(FHandle, @Result[0]));
  finally
    Unlock;
  end;
end;

procedure TNorvaneCipher.SetIV(const AValue: TNorvaneBlock);
begin
  Lock;
  try
    NorvaneCheck(nv_cipher_set_iv(FHandle, @AValue[0]));
  finally
    Unlock;
  end;
end;

procedure TNorvaneCipher.EncryptBuffer(var Buffer; Count: Int32; const Key: TBytes);
begin
  Lock;
  try
    NorvaneCheck(nv_cipher_encrypt_buffer(FHandle, @Buffer, Count, At(Key), Length(Key)));
  finally
    Unlock;
  end;
end;

procedure TNorvaneCipher.DecryptBuffer(var Buffer; Count: Int32; const Key: TBytes);
begin
  Lock;
  try
    NorvaneCheck(nv_cipher_decrypt_buffer(FHandle, @Buffer, Count, At(Key), Length(Key)));
  finally
    Unlock;
  end;
end;

function TNorvaneCipher.Encrypt(const Data, Key: TBytes): TBytes;
begin
  Lock;
  try
    Result := Copy(Data, 0, Length(Data));
    NorvaneCheck(nv_cipher_encrypt_buffer(FHandle, At(Result), Count32(Length(Result)), At(Key),
      Length(Key)));
  finally
    Unlock;
  end;
end;

function TNorvaneCipher.Encrypt(const Data: TBytes; const Key: UTF8String): TBytes;
var
  K: TBytes;
begin
  K := NorvaneBytes(Key);
  try
    Result := Encrypt(Data, K);
  finally
    Wipe(K);
  end;
end;

function TNorvaneCipher.Decrypt(const Data, Key: TBytes): TBytes;
begin
  Lock;
  try
    Result := Copy(Data, 0, Length(Data));
    NorvaneCheck(nv_cipher_decrypt_buffer(FHandle, At(Result), Count32(Length(Result)), At(Key),
      Length(Key)));
  finally
    Unlock;
  end;
end;

function TNorvaneCipher.Decrypt(const Data: TBytes; const Key: UTF8String): TBytes;
var
  K: TBytes;
begin
  K := NorvaneBytes(Key);
  try
    Result := Decrypt(Data, K);
  finally
    Wipe(K);
  end;
end;

function TNorvaneCipher.StringSize(TextLength: NativeUInt): NativeUInt;
begin
  Lock;
  try
    NorvaneCheck(nv_cipher_string_size(FHandle, TextLength, @Result));
  finally
    Unlock;
  end;
end;

function TNorvaneCipher.EncryptString(const Text, Key: TBytes): AnsiString;
var
  Size, Written: NativeUInt;
begin
  Lock;
  try
    Size := StringSize(Length(Text));
    SetLength(Result, Size);
    Written := 0;
    if Size > 0 then
      NorvaneCheck(nv_cipher_encrypt_string(FHandle, At(Text), Length(Text), At(Key), Length(Key),
        PAnsiChar(Result), Size, @Written))
    else
      NorvaneCheck(nv_cipher_encrypt_string(FHandle, At(Text), Length(Text), At(Key), Length(Key),
        nil, 0, @Written));
    SetLength(Result, Written);
  finally
    Unlock;
  end;
end;

function TNorvaneCipher.EncryptString(const Text, Key: UTF8String): AnsiString;
var
  T, K: TBytes;
begin
  T := NorvaneBytes(Text);
  K := NorvaneBytes(Key);
  try
    Result := EncryptString(T, K);
  finally
    Wipe(T);
    Wipe(K);
  end;
end;

{ Both decipher calls: the output is never longer than the line. }
function DecryptLine(Handle: Pnv_cipher; const Line: AnsiString; const Key: TBytes;
  Filter: Boolean; Exact: Boolean): TBytes;
var
  Written: NativeUInt;
  Status: Integer;
  Flag: Integer;
  Trimmed: TBytes;
begin
  Result := nil;
  SetLength(Result, Length(Line));
  Written := 0;
  Flag := Ord(Filter);
  if Exact then
    Status := nv_cipher_decrypt_text(Handle, PAnsiChar(Line), Length(Line), At(Key), Length(Key),
      Flag, At(Result), Length(Result), @Written)
  else
    Status := nv_cipher_decrypt_string(Handle, PAnsiChar(Line), Length(Line), At(Key),
      Length(Key), Flag, At(Result), Length(Result), @Written);
  if Status <> NV_OK then
    Wipe(Result);
  NorvaneCheck(Status);
  if Written < NativeUInt(Length(Result)) then
  begin
    { A copy of the exact size; the longer buffer is wiped, not left to the allocator. }
    Trimmed := Copy(Result, 0, Written);
    Wipe(Result);
    Result := Trimmed;
  end;
end;

function TNorvaneCipher.DecryptString(const Line: AnsiString; const Key: TBytes;
  Filter: Boolean): TBytes;
begin
  Lock;
  try
    Result := DecryptLine(FHandle, Line, Key, Filter, False);
  finally
    Unlock;
  end;
end;

function TNorvaneCipher.DecryptString(const Line: AnsiString; const Key: UTF8String;
  Filter: Boolean): TBytes;
var
  K: TBytes;
begin
  Lock;
  try
    K := NorvaneBytes(Key);
    try
      Result := DecryptLine(FHandle, Line, K, Filter, False);
    finally
      Wipe(K);
    end;
  finally
    Unlock;
  end;
end;

function TNorvaneCipher.DecryptText(const Line: AnsiString; const Key: TBytes;
  Filter: Boolean): TBytes;
begin
  Lock;
  try
    Result := DecryptLine(FHandle, Line, Key, Filter, True);
  finally
    Unlock;
  end;
end;

function TNorvaneCipher.DecryptText(const Line: AnsiString; const Key: UTF8String;
  Filter: Boolean): TBytes;
var
  K: TBytes;
begin
  Lock;
  try
    K := NorvaneBytes(Key);
    try
      Result := DecryptLine(FHandle, Line, K, Filter, True);
    finally
      Wipe(K);
    end;
  finally
    Unlock;
  end;
end;

{ Points Callbacks at AStream through Context. }
procedure Connect(var Callbacks: nv_stream_callbacks; var Context: TStreamContext;
  AStream: TStream);
begin
  if AStream = nil then
    Refuse('no stream');
  Context.Stream := AStream;
  Context.Failure := '';
  Callbacks.context := @Context;
  Callbacks.read := StreamRead;
  Callbacks.write := StreamWrite;
  Callbacks.seek := StreamSeek;
  Callbacks.size := StreamSize;
  Callbacks.set_size := StreamSetSize;
end;

{ NorvaneCheck for a call over streams: the message of an exception that a stream raised is
  appended, since it says more than the library's "read error". }
procedure CheckStreams(Status: Integer; const Failure: string);
begin
  if (Status <> NV_OK) and (Failure <> '') then
  begin
    try
      NorvaneCheck(Status);
    except
      on E: ENorvaneError do
      begin
        E.Message := E.Message + ' (' + Failure + ')';
        raise;
      end;
    end;
  end;
  NorvaneCheck(Status);
end;

procedure TNorvaneCipher.RunStream(AStream: TStream; const Key: TBytes; Encrypt: Boolean);
var
  Context: TStreamContext;
  Callbacks: nv_stream_callbacks;
  Status: Integer;
begin
  Lock;
  try
    Connect(Callbacks, Context, AStream);
    if Encrypt then
      Status := nv_cipher_encrypt_stream(FHandle, @Callbacks, At(Key), Length(Key))
    else
      Status := nv_cipher_decrypt_stream(FHandle, @Callbacks, At(Key), Length(Key));
    CheckStreams(Status, Context.Failure);
  finally
    Unlock;
  end;
end;

procedure TNorvaneCipher.EncryptStream(AStream: TStream; const Key: TBytes);
begin
  RunStream(AStream, Key, True);
end;

procedure TNorvaneCipher.EncryptStream(AStream: TStream; const Key: UTF8String);
var
  K: TBytes;
begin
  K := NorvaneBytes(Key);
  try
    RunStream(AStream, K, True);
  finally
    Wipe(K);
  end;
end;

procedure TNorvaneCipher.DecryptStream(AStream: TStream; const Key: TBytes);
begin
  RunStream(AStream, Key, False);
end;

procedure TNorvaneCipher.DecryptStream(AStream: TStream; const Key: UTF8String);
var
  K: TBytes;
begin
  K := NorvaneBytes(Key);
  try
    RunStream(AStream, K, False);
  finally
    Wipe(K);
  end;
end;

procedure TNorvaneCipher.EncryptFile(const Path: string; Position: Int64; const Key: TBytes);
begin
  Lock;
  try
    NorvaneCheck(nv_cipher_encrypt_file(FHandle, PAnsiChar(NativePath(Path)), Position, At(Key),
      Length(Key)));
  finally
    Unlock;
  end;
end;

procedure TNorvaneCipher.EncryptFile(const Path: string; Position: Int64;
  const Key: UTF8String);
var
  K: TBytes;
begin
  K := NorvaneBytes(Key);
  try
    EncryptFile(Path, Position, K);
  finally
    Wipe(K);
  end;
end;

procedure TNorvaneCipher.DecryptFile(const Path: string; Position: Int64; const Key: TBytes);
begin
  Lock;
  try
    NorvaneCheck(nv_cipher_decrypt_file(FHandle, PAnsiChar(NativePath(Path)), Position, At(Key),
      Length(Key)));
  finally
    Unlock;
  end;
end;

procedure TNorvaneCipher.DecryptFile(const Path: string; Position: Int64;
  const Key: UTF8String);
var
  K: TBytes;
begin
  K := NorvaneBytes(Key);
  try
    DecryptFile(Path, Position, K);
  finally
    Wipe(K);
  end;
end;

{ ---- TNorvaneCodec ------------------------------------------------------------------- }

class function TNorvaneCodec.IsChained(Mode: Integer): Boolean;
var
  Status: Integer;
begin
  Status := nv_mode_is_chained(Mode);
  if Status < 0 then
    NorvaneCheck(Status);
  Result := Status = 1;
end;

class function TNorvaneCodec.ModeName(Mode: Integer): string;
var
  Name: PAnsiChar;
begin
  Name := nv_mode_name(Mode);
  if Name = nil then
    Refuse('unknown cipher mode ' + IntToStr(Mode));
  Result := string(AnsiString(Name));
end;

class function TNorvaneCodec.ModeFromName(const Name: string): Integer;
var
  Text: AnsiString;
begin
  { A zero character would cut the name to another one. }
  if Pos(#0, Name) > 0 then
    Refuse('a mode name holds a zero character');
  Text := AnsiString(Name);
  Result := 0;
  NorvaneCheck(nv_mode_from_name(PAnsiChar(Text), @Result));
end;

class function TNorvaneCodec.GuessForm(const First; Count: NativeUInt): Integer;
begin
  Result := nv_guess_form(@First, Count);
  if Result < 0 then
    NorvaneCheck(Result);
end;

class function TNorvaneCodec.GuessForm(const First: TBytes): Integer;
begin
  Result := nv_guess_form(At(First), Length(First));
  if Result < 0 then
    NorvaneCheck(Result);
end;

class function TNorvaneCodec.Size(Form, Mode: Integer; TextLength: UInt64): UInt64;
begin
  Result := 0;
  NorvaneCheck(nv_codec_size(Form, Mode, TextLength, @Result));
end;

procedure CodecEncryptFile(const Source, Target: string; Form, Mode: Integer; IV: PByte;
  const Key: TBytes);
var
  S, T: RawByteString;
begin
  S := NativePath(Source);
  T := NativePath(Target);
  NorvaneCheck(nv_encrypt_file(PAnsiChar(S), PAnsiChar(T), Form, Mode, IV, At(Key),
    Length(Key)));
end;

function CodecDecryptFile(const Source, Target: string; const Key: TBytes;
  ExpectSha1: PByte): Integer;
var
  S, T: RawByteString;
begin
  S := NativePath(Source);
  T := NativePath(Target);
  Result := NV_KEY_UNCHECKED;
  NorvaneCheck(nv_decrypt_file_checked(PAnsiChar(S), PAnsiChar(T), At(Key), Length(Key),
    ExpectSha1, @Result));
end;

class procedure TNorvaneCodec.EncryptFile(const Source, Target: string; Form, Mode: Integer;
  const IV: TNorvaneBlock; const Key: TBytes);
begin
  CodecEncryptFile(Source, Target, Form, Mode, @IV[0], Key);
end;

class procedure TNorvaneCodec.EncryptFile(const Source, Target: string; Form, Mode: Integer;
  const IV: TNorvaneBlock; const Key: UTF8String);
var
  K: TBytes;
begin
  K := NorvaneBytes(Key);
  try
    CodecEncryptFile(Source, Target, Form, Mode, @IV[0], K);
  finally
    Wipe(K);
  end;
end;

class procedure TNorvaneCodec.EncryptFile(const Source, Target: string; Form, Mode: Integer;
  const Key: TBytes);
begin
  CodecEncryptFile(Source, Target, Form, Mode, nil, Key);
end;

class procedure TNorvaneCodec.EncryptFile(const Source, Target: string; Form, Mode: Integer;
  const Key: UTF8String);
var
  K: TBytes;
begin
  K := NorvaneBytes(Key);
  try
    CodecEncryptFile(Source, Target, Form, Mode, nil, K);
  finally
    Wipe(K);
  end;
end;

class function TNorvaneCodec.DecryptFile(const Source, Target: string;
  const Key: TBytes): Integer;
begin
  Result := CodecDecryptFile(Source, Target, Key, nil);
end;

class function TNorvaneCodec.DecryptFile(const Source, Target: string;
  const Key: UTF8String): Integer;
var
  K: TBytes;
begin
  K := NorvaneBytes(Key);
  try
    Result := CodecDecryptFile(Source, Target, K, nil);
  finally
    Wipe(K);
  end;
end;

class function TNorvaneCodec.DecryptFile(const Source, Target: string; const Key: TBytes;
  const ExpectSha1: TNorvaneSha1Digest): Integer;
begin
  Result := CodecDecryptFile(Source, Target, Key, @ExpectSha1[0]);
end;

class function TNorvaneCodec.DecryptFile(const Source, Target: string; const Key: UTF8String;
  const ExpectSha1: TNorvaneSha1Digest): Integer;
var
  K: TBytes;
begin
  K := NorvaneBytes(Key);
  try
    Result := CodecDecryptFile(Source, Target, K, @ExpectSha1[0]);
  finally
    Wipe(K);
  end;
end;

procedure CodecEncryptStream(Source: TStream; TextLength: Int64; Target: TStream;
  Form, Mode: Integer; IV: PByte; const Key: TBytes);
var
  InContext, OutContext: TStreamContext;
  InCallbacks, OutCallbacks: nv_stream_callbacks;
  Status: Integer;
begin
  if TextLength < 0 then
    Refuse('a negative text length');
  Connect(InCallbacks, InContext, Source);
  Connect(OutCallbacks, OutContext, Target);
  Status := nv_encrypt_stream(@InCallbacks, UInt64(TextLength), @OutCallbacks, Form, Mode, IV,
    At(Key), Length(Key));
  CheckStreams(Status, InContext.Failure + OutContext.Failure);
end;

class procedure TNorvaneCodec.EncryptStream(Source: TStream; TextLength: Int64;
  Target: TStream; Form, Mode: Integer; const IV: TNorvaneBlock; const Key: TBytes);
begin
  CodecEncryptStream(Source, TextLength, Target, Form, Mode, @IV[0], Key);
end;

class procedure TNorvaneCodec.EncryptStream(Source: TStream; TextLength: Int64;
  Target: TStream; Form, Mode: Integer; const Key: TBytes);
begin
  CodecEncryptStream(Source, TextLength, Target, Form, Mode, nil, Key);
end;

function CodecDecryptStream(Source, Target: TStream; const Key: TBytes;
  ExpectSha1: PByte): Integer;
var
  InContext, OutContext: TStreamContext;
  InCallbacks, OutCallbacks: nv_stream_callbacks;
  Status: Integer;
begin
  Connect(InCallbacks, InContext, Source);
  Connect(OutCallbacks, OutContext, Target);
  { A source that cannot seek (a pipe: its Seek gives -1 or raises) gets no seek callback, so
    that the library knows it cannot read the end first. }
  try
    if Source.Seek(0, soCurrent) < 0 then
      InCallbacks.seek := nil;
  except
    InCallbacks.seek := nil;
  end;
  Result := NV_KEY_UNCHECKED;
  Status := nv_decrypt_stream_checked(@InCallbacks, @OutCallbacks, At(Key), Length(Key),
    ExpectSha1, @Result);
  CheckStreams(Status, InContext.Failure + OutContext.Failure);
end;

class function TNorvaneCodec.DecryptStream(Source, Target: TStream; const Key: TBytes): Integer;
begin
  Result := CodecDecryptStream(Source, Target, Key, nil);
end;

class function TNorvaneCodec.DecryptStream(Source, Target: TStream; const Key: TBytes;
  const ExpectSha1: TNorvaneSha1Digest): Integer;
begin
  Result := CodecDecryptStream(Source, Target, Key, @ExpectSha1[0]);
end;

{ ---- TNorvaneFormWriter --------------------------------------------------------------- }

constructor TNorvaneFormWriter.Create(AForm, Mode: Integer; const IV: TNorvaneBlock;
  const Key: TBytes; TextLength: UInt64);
begin
  inherited Create;
  FForm := AForm;
  NorvaneCheck(nv_writer_create(@FHandle, AForm, Mode, @IV[0], At(Key), Length(Key),
    TextLength));
end;

constructor TNorvaneFormWriter.Create(AForm, Mode: Integer; const Key: TBytes;
  TextLength: UInt64);
begin
  inherited Create;
  FForm := AForm;
  NorvaneCheck(nv_writer_create(@FHandle, AForm, Mode, nil, At(Key), Length(Key), TextLength));
end;

destructor TNorvaneFormWriter.Destroy;
begin
  Lock;
  try
    nv_writer_destroy(FHandle);
    FHandle := nil;
  finally
    Unlock;
  end;
  inherited Destroy;
end;

function TNorvaneFormWriter.UpdateBound(Count: NativeUInt): NativeUInt;
begin
  Result := 0;
  NorvaneCheck(nv_codec_bound(FForm, NV_CODEC_WRITER_UPDATE, Count, @Result));
end;

function TNorvaneFormWriter.FinishBound: NativeUInt;
begin
  Result := 0;
  NorvaneCheck(nv_codec_bound(FForm, NV_CODEC_WRITER_FINISH, 0, @Result));
end;

function TNorvaneFormWriter.Run(Text: Pointer; Count: NativeUInt; Output: Pointer;
  OutputSize: NativeUInt; Finishing: Boolean): NativeUInt;
begin
  Lock;
  try
    Result := 0;
    if Finishing then
      NorvaneCheck(nv_writer_finish(FHandle, Output, OutputSize, @Result))
    else
      NorvaneCheck(nv_writer_update(FHandle, Text, Count, Output, OutputSize, @Result));
  finally
    Unlock;
  end;
end;

function TNorvaneFormWriter.RunBytes(Text: Pointer; Count: NativeUInt;
  Finishing: Boolean): TBytes;
var
  Bound: NativeUInt;
begin
  if Finishing then
    Bound := FinishBound
  else
    Bound := UpdateBound(Count);
  Result := nil;
  SetLength(Result, Bound);
  SetLength(Result, Run(Text, Count, At(Result), Bound, Finishing));
end;

function TNorvaneFormWriter.Update(const Text; Count: NativeUInt; var Output;
  OutputSize: NativeUInt): NativeUInt;
begin
  Result := Run(@Text, Count, @Output, OutputSize, False);
end;

function TNorvaneFormWriter.Update(const Text: TBytes): TBytes;
begin
  Result := RunBytes(At(Text), Length(Text), False);
end;

function TNorvaneFormWriter.Finish(var Output; OutputSize: NativeUInt): NativeUInt;
begin
  Result := Run(nil, 0, @Output, OutputSize, True);
end;

function TNorvaneFormWriter.Finish: TBytes;
begin
  Result := RunBytes(nil, 0, True);
end;

{ ---- TNorvaneFormReader --------------------------------------------------------------- }

constructor TNorvaneFormReader.Create(AForm: Integer; const Key: TBytes);
begin
  inherited Create;
  FForm := AForm;
  NorvaneCheck(nv_reader_create(@FHandle, AForm, At(Key), Length(Key)));
end;

destructor TNorvaneFormReader.Destroy;
begin
  Lock;
  try
    nv_reader_destroy(FHandle);
    FHandle := nil;
  finally
    Unlock;
  end;
  inherited Destroy;
end;

procedure TNorvaneFormReader.SetInputSize(Size: UInt64);
begin
  Lock;
  try
    NorvaneCheck(nv_reader_set_input_size(FHandle, Size));
  finally
    Unlock;
  end;
end;

procedure TNorvaneFormReader.SetTail(const Tail; Count: NativeUInt);
begin
  Lock;
  try
    NorvaneCheck(nv_reader_set_tail(FHandle, @Tail, Count));
  finally
    Unlock;
  end;
end;

procedure TNorvaneFormReader.SetTail(const Tail: TBytes);
begin
  Lock;
  try
    NorvaneCheck(nv_reader_set_tail(FHandle, At(Tail), Length(Tail)));
  finally
    Unlock;
  end;
end;

function TNorvaneFormReader.UpdateBound(Count: NativeUInt): NativeUInt;
begin
  Result := 0;
  NorvaneCheck(nv_codec_bound(FForm, NV_CODEC_READER_UPDATE, Count, @Result));
end;

function TNorvaneFormReader.Update(const Data; Count: NativeUInt; var Output;
  OutputSize: NativeUInt): NativeUInt;
begin
  Lock;
  try
    Result := 0;
    NorvaneCheck(nv_reader_update(FHandle, @Data, Count, @Output, OutputSize, @Result));
  finally
    Unlock;
  end;
end;

function TNorvaneFormReader.Update(const Data: TBytes): TBytes;
var
  Buffer: TBytes;
  Written: NativeUInt;
  Status: Integer;
begin
  Lock;
  try
    Buffer := nil;
    SetLength(Buffer, UpdateBound(Length(Data)));
    Written := 0;
    Status := nv_reader_update(FHandle, At(Data), Length(Data), At(Buffer), Length(Buffer),
      @Written);
    { The text is secret: the longer buffer is wiped, not left to the allocator. }
    if Status = NV_OK then
      Result := Copy(Buffer, 0, Written)
    else
      Result := nil;
    Wipe(Buffer);
    NorvaneCheck(Status);
  finally
    Unlock;
  end;
end;

function TNorvaneFormReader.Header(out Value: TNorvaneFormHeader): Boolean;
var
  Ready, Mode, NeedsIV: Integer;
  TextLength: Int64;
  Offset: UInt64;
begin
  Lock;
  try
    Ready := 0;
    Mode := 0;
    NeedsIV := 0;
    TextLength := 0;
    Offset := 0;
    NorvaneCheck(nv_reader_header(FHandle, @Ready, @Mode, @TextLength, @NeedsIV, @Offset));
    Value.Mode := Mode;
    Value.TextLength := TextLength;
    Value.NeedsIV := NeedsIV <> 0;
    Value.IVOffset := Offset;
    Result := Ready <> 0;
  finally
    Unlock;
  end;
end;

procedure TNorvaneFormReader.SetIV(const IV: TNorvaneBlock);
begin
  Lock;
  try
    NorvaneCheck(nv_reader_set_iv(FHandle, @IV[0]));
  finally
    Unlock;
  end;
end;

procedure TNorvaneFormReader.Finish;
begin
  Lock;
  try
    NorvaneCheck(nv_reader_finish(FHandle));
  finally
    Unlock;
  end;
end;

function TNorvaneFormReader.KeyCheck: Integer;
begin
  Result := NV_KEY_UNCHECKED;
  Lock;
  try
    NorvaneCheck(nv_reader_key_check(FHandle, @Result));
  finally
    Unlock;
  end;
end;

{ ---- TNorvaneSha1 --------------------------------------------------------------------- }

constructor TNorvaneSha1.Create;
begin
  inherited Create;
  NorvaneCheck(nv_sha1_create(@FHandle));
end;

constructor TNorvaneSha1.CreateFrom(AHandle: Pnv_sha1);
begin
  inherited Create;
  FHandle := AHandle;
end;

destructor TNorvaneSha1.Destroy;
begin
  Lock;
  try
    nv_sha1_destroy(FHandle);
    FHandle := nil;
  finally
    Unlock;
  end;
  inherited Destroy;
end;

function TNorvaneSha1.Clone: TNorvaneSha1;
var
  Copied: Pnv_sha1;
begin
  Lock;
  try
    Copied := nil;
    NorvaneCheck(nv_sha1_clone(FHandle, @Copied));
    Result := TNorvaneSha1.CreateFrom(Copied);
  finally
    Unlock;
  end;
end;

procedure TNorvaneSha1.Init;
begin
  Lock;
  try
    NorvaneCheck(nv_sha1_init(FHandle));
  finally
    Unlock;
  end;
end;

procedure TNorvaneSha1.Update(const Data; Count: NativeUInt);
begin
  Lock;
  try
    NorvaneCheck(nv_sha1_update(FHandle, @Data, Count));
  finally
    Unlock;
  end;
end;

procedure TNorvaneSha1.Update(const Data: TBytes);
begin
  Lock;
  try
    NorvaneCheck(nv_sha1_update(FHandle, At(Data), Length(Data)));
  finally
    Unlock;
  end;
end;

procedure TNorvaneSha1.Update(const Text: UTF8String);
begin
  Lock;
  try
    if Length(Text) = 0 then
      NorvaneCheck(nv_sha1_update(FHandle, nil, 0))
    else
      NorvaneCheck(nv_sha1_update(FHandle, @Text[1], Length(Text)));
  finally
    Unlock;
  end;
end;

function TNorvaneSha1.Final: TNorvaneSha1Digest;
begin
  Lock;
  try
    NorvaneCheck(nv_sha1_final(FHandle, @Result[0]));
  finally
    Unlock;
  end;
end;

procedure TNorvaneSha1.Burn;
begin
  Lock;
  try
    NorvaneCheck(nv_sha1_burn(FHandle));
  finally
    Unlock;
  end;
end;

class function TNorvaneSha1.Digest(const Data: TBytes): TNorvaneSha1Digest;
begin
  NorvaneCheck(nv_sha1_digest(At(Data), Length(Data), @Result[0]));
end;

class function TNorvaneSha1.Digest(const Text: UTF8String): TNorvaneSha1Digest;
begin
  if Length(Text) = 0 then
    NorvaneCheck(nv_sha1_digest(nil, 0, @Result[0]))
  else
    NorvaneCheck(nv_sha1_digest(@Text[1], Length(Text), @Result[0]));
end;

{ ---- TNorvaneBlowfish ----------------------------------------------------------------- }

constructor TNorvaneBlowfish.Create;
begin
  inherited Create;
  NorvaneCheck(nv_blowfish_create(@FHandle));
end;

constructor TNorvaneBlowfish.Create(const Key: TBytes);
begin
  Create;
  Init(Key);
end;

destructor TNorvaneBlowfish.Destroy;
begin
  Lock;
  try
    nv_blowfish_destroy(FHandle);
    FHandle := nil;
  finally
    Unlock;
  end;
  inherited Destroy;
end;

{ The key's bit count is an int32 in the library: a key longer than that could hold would
  wrap to another length, so it is refused here (the library refuses anything above 56 bytes
  with its own message). }
procedure CheckKeyLength(const Key: TBytes);
begin
  if Length(Key) > High(Int32) div 8 then
    Refuse('a Blowfish key of ' + IntToStr(Length(Key)) + ' bytes');
end;

procedure TNorvaneBlowfish.Init(const Key: TBytes);
begin
  Lock;
  try
    CheckKeyLength(Key);
    NorvaneCheck(nv_blowfish_init(FHandle, At(Key), Length(Key) * 8, nil));
    FChain := 0;
  finally
    Unlock;
  end;
end;

procedure TNorvaneBlowfish.Init(const Key: TBytes; const AIV: TNorvaneBlock);
begin
  Lock;
  try
    CheckKeyLength(Key);
    NorvaneCheck(nv_blowfish_init(FHandle, At(Key), Length(Key) * 8, @AIV[0]));
    FChain := 0;
  finally
    Unlock;
  end;
end;

procedure TNorvaneBlowfish.InitStr(const Passphrase: TBytes);
begin
  Lock;
  try
    NorvaneCheck(nv_blowfish_init_str(FHandle, At(Passphrase), Length(Passphrase)));
    FChain := 0;
  finally
    Unlock;
  end;
end;

procedure TNorvaneBlowfish.InitStr(const Passphrase: UTF8String);
var
  P: TBytes;
begin
  P := NorvaneBytes(Passphrase);
  try
    InitStr(P);
  finally
    Wipe(P);
  end;
end;

procedure TNorvaneBlowfish.Reset;
begin
  Lock;
  try
    FChain := 0;
    NorvaneCheck(nv_blowfish_reset(FHandle));
  finally
    Unlock;
  end;
end;

procedure TNorvaneBlowfish.Burn;
begin
  Lock;
  try
    FChain := 0;
    NorvaneCheck(nv_blowfish_burn(FHandle));
  finally
    Unlock;
  end;
end;

function TNorvaneBlowfish.EncryptECB(const Block: TNorvaneBlock): TNorvaneBlock;
begin
  Lock;
  try
    NorvaneCheck(nv_blowfish_encrypt_ecb(FHandle, @Block[0], @Result[0]));
  finally
    Unlock;
  end;
end;

function TNorvaneBlowfish.DecryptECB(const Block: TNorvaneBlock): TNorvaneBlock;
begin
  Lock;
  try
    NorvaneCheck(nv_blowfish_decrypt_ecb(FHandle, @Block[0], @Result[0]));
  finally
    Unlock;
  end;
end;

{ Kind: 0 ECB blocks, 1 CBC, 2 CFB8. }
const
  SChainNames: array[1..4] of string = ('CBC encipherment', 'CBC decipherment',
    'CFB8 encipherment', 'CFB8 decipherment');

procedure TNorvaneBlowfish.Run(Encrypt: Boolean; const Data: TBytes; var Output: TBytes;
  Kind: Integer);
var
  Status: Integer;
  Chain: Integer;
begin
  Lock;
  try
    Chain := 0;
    if Kind > 0 then
    begin
      Chain := 1 + 2 * (Kind - 1) + Ord(not Encrypt);
      if (FChain <> 0) and (FChain <> Chain) then
        Refuse('Blowfish: the chaining vector continues a ' + SChainNames[FChain] +
          '; call Reset before a ' + SChainNames[Chain]);
    end;
    SetLength(Output, Length(Data));
    case Kind of
      0:
        begin
          if Length(Data) mod NV_BLOCK_SIZE <> 0 then
            Refuse('Blowfish ECB: ' + IntToStr(Length(Data)) +
              ' bytes are not whole 8-byte blocks');
          if Encrypt then
            Status := nv_blowfish_encrypt_ecb_blocks(FHandle, At(Data), At(Output),
              Length(Data) div NV_BLOCK_SIZE)
          else
            Status := nv_blowfish_decrypt_ecb_blocks(FHandle, At(Data), At(Output),
              Length(Data) div NV_BLOCK_SIZE);
        end;
      1:
        if Encrypt then
          Status := nv_blowfish_encrypt_cbc(FHandle, At(Data), At(Output), Length(Data))
        else
          Status := nv_blowfish_decrypt_cbc(FHandle, At(Data), At(Output), Length(Data));
    else
      if Encrypt then
        Status := nv_blowfish_encrypt_cfb8(FHandle, At(Data), At(Output), Length(Data))
      else
        Status := nv_blowfish_decrypt_cfb8(FHandle, At(Data), At(Output), Length(Data));
    end;
    NorvaneCheck(Status);
    if Chain <> 0 then
      FChain := Chain;
  finally
    Unlock;
  end;
end;

function TNorvaneBlowfish.EncryptECBBlocks(const Data: TBytes): TBytes;
begin
  Result := nil;
  Run(True, Data, Result, 0);
end;

function TNorvaneBlowfish.DecryptECBBlocks(const Data: TBytes): TBytes;
begin
  Result := nil;
  Run(False, Data, Result, 0);
end;

function TNorvaneBlowfish.EncryptCBC(const Data: TBytes): TBytes;
begin
  Result := nil;
  Run(True, Data, Result, 1);
end;

function TNorvaneBlowfish.DecryptCBC(const Data: TBytes): TBytes;
begin
  Result := nil;
  Run(False, Data, Result, 1);
end;

function TNorvaneBlowfish.EncryptCFB8(const Data: TBytes): TBytes;
begin
  Result := nil;
  Run(True, Data, Result, 2);
end;

function TNorvaneBlowfish.DecryptCFB8(const Data: TBytes): TBytes;
begin
  Result := nil;
  Run(False, Data, Result, 2);
end;

initialization
  { A library older than the interface this unit declares would lack functions. }
  if nv_api_version < NORVANE_API_VERSION then
    raise Exception.CreateFmt('%s has C interface version %d; this unit needs %d',
      [NorvaneLibraryName, nv_api_version, NORVANE_API_VERSION]);
end.
