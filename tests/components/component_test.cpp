/*
 * Tests component ownership, published properties and the binary record that carries those
 * properties through a stream. The ownership tests mostly read a shared log that gets an entry
 * from each destructor, so order and double frees show up as log contents. The streaming tests
 * write with WriteComponent, rewind the stream and read into a second component; others compare or
 * feed bytes assembled by hand, so that writer and reader cannot agree on a wrong layout. Failed
 * reads must leave both the component and the stream position as they were.
 */
#include "norvane/host/component.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "norvane/components/dcp_blowfish.h"
#include "norvane/components/dcp_sha1.h"
#include "norvane/host/exception.h"
#include "norvane/host/memory_stream.h"

namespace norvane {
namespace {

// Records its destruction in a shared log.
class TTracked : public TComponent {
 public:
  TTracked(TComponent* AOwner, std::string Id, std::vector<std::string>& Log)
      : TComponent(AOwner), FId(std::move(Id)), FLog(Log) {}
  ~TTracked() override { FLog.push_back(FId); }

 private:
  std::string FId;
  // Held by reference and written from the destructor, so the log must be declared before, and so
  // outlive, every tracked component.
  std::vector<std::string>& FLog;
};

TEST(ComponentOwnerTest, OwnerDestroysOwnedComponentsLastAddedFirst) {
  std::vector<std::string> Log;
  {
    TTracked Owner(nullptr, "owner", Log);
    auto* A = new TTracked(&Owner, "a", Log);
    auto* B = new TTracked(&Owner, "b", Log);
    new TTracked(A, "a.child", Log);  // owned by A, so destroyed with A
    // Only direct children count: a.child belongs to A and is not included in the 2.
    ASSERT_EQ(Owner.ComponentCount(), 2);
    EXPECT_EQ(Owner.Components(0), A);
    EXPECT_EQ(Owner.Components(1), B);
    EXPECT_EQ(B->Owner(), &Owner);
    // Valid indexes run from 0 to the count minus one, so 2 is the first one out of range.
    EXPECT_THROW(Owner.Components(2), Exception);
  }
  // An owner logs itself before its children because the derived destructor body runs before the
  // base destructor that frees them. The same holds one level down, which puts "a" ahead of
  // "a.child".
  EXPECT_EQ(Log, (std::vector<std::string>{"owner", "b", "a", "a.child"}));
}

TEST(ComponentOwnerTest, ComponentDestroyedFirstLeavesItsOwner) {
  std::vector<std::string> Log;
  {
    TTracked Owner(nullptr, "owner", Log);
    auto* A = new TTracked(&Owner, "a", Log);
    auto* B = new TTracked(&Owner, "b", Log);
    delete A;
    ASSERT_EQ(Owner.ComponentCount(), 1);
    // B moved from index 1 to 0 when A left, so an index is not a lasting handle to a component.
    EXPECT_EQ(Owner.Components(0), B);
  }
  // a is not destroyed a second time (the sanitizer build would report it).
  EXPECT_EQ(Log, (std::vector<std::string>{"a", "owner", "b"}));
}

TEST(ComponentOwnerTest, OwnerFreesHashAndCipherComponents) {
  // The leak checker of the sanitizer build sees anything the owner fails to free.
  TDCP_blowfish Owner;
  auto* Hash = new TDCP_sha1(&Owner);
  Hash->Init();
  Hash->UpdateStr("pending message");
  // Owned by the hash rather than by Owner, which makes a chain two levels deep: destroying Owner
  // has to free Hash, and that in turn this cipher.
  auto* Cipher = new TDCP_blowfish(Hash);
  Cipher->InitStr("key");
  Owner.InitStr("key");  // its temporary hash comes and goes beside Hash
  EXPECT_EQ(Owner.ComponentCount(), 1);
  EXPECT_EQ(Owner.Components(0), Hash);
  EXPECT_EQ(Hash->ComponentCount(), 1);
}

TEST(ComponentOwnerTest, InsertAndRemoveMoveOwnership) {
  std::vector<std::string> Log;
  TTracked First(nullptr, "first", Log);
  TTracked Second(nullptr, "second", Log);
  auto* C = new TTracked(&First, "c", Log);
  // C still belongs to First here. Inserting it elsewhere must also detach it from First, or two
  // owners would later free the same object.
  Second.InsertComponent(C);
  EXPECT_EQ(C->Owner(), &Second);
  EXPECT_EQ(First.ComponentCount(), 0);
  EXPECT_EQ(Second.ComponentCount(), 1);
  Second.RemoveComponent(C);
  EXPECT_EQ(C->Owner(), nullptr);
  EXPECT_EQ(Second.ComponentCount(), 0);
  // With no owner left, nothing else frees C. First and Second are still in scope at the check
  // below, so the log holds "c" alone.
  delete C;
  EXPECT_EQ(Log, std::vector<std::string>{"c"});
}

std::vector<std::string> PropertyNames(const TComponent& C) {
  std::vector<std::string> Names;
  for (const TPropertyInfo* P : C.PublishedProperties()) Names.emplace_back(P->Name);
  return Names;
}

TEST(ComponentPropertiesTest, PublishedInOrderBaseFirst) {
  EXPECT_EQ(PropertyNames(TComponent()), (std::vector<std::string>{"Name", "Tag"}));
  EXPECT_EQ(PropertyNames(TDCP_sha1()),
            (std::vector<std::string>{"Name", "Tag", "Algorithm", "HashSize"}));
  EXPECT_EQ(PropertyNames(TDCP_blowfish()),
            (std::vector<std::string>{"Name", "Tag", "Algorithm", "BlockSize", "MaxKeySize"}));
  TDCP_blowfish Cipher;
  const TPropertyInfo* P = Cipher.FindProperty("MaxKeySize");
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(P->Kind, pkInteger);
  EXPECT_EQ(P->GetInteger(Cipher), 448);
  // The lookup is case-sensitive, and a name without a match gives null rather than an exception.
  EXPECT_EQ(Cipher.FindProperty("maxkeysize"), nullptr);
}

// Reads the discard fields, which nothing in the library reads.
class TSha1DiscardProbe : public TDCP_sha1 {
 public:
  using TDCP_sha1::DiscardNumber;
  using TDCP_sha1::DiscardText;
};

TEST(ComponentStreamingTest, RoundTripRestoresNameAndTagAndKeepsWhatPropertiesRead) {
  TDCP_sha1 Source;
  Source.SetName("Hash1");
  Source.SetTag(-42);
  TMemoryStream Stream;
  WriteComponent(Stream, Source);
  // The end of the record, kept to show that the reader consumes exactly the bytes that were
  // written.
  const int64_t End = Stream.Position();

  TSha1DiscardProbe Target;
  Stream.SetPosition(0);
  ReadComponent(Stream, Target);
  EXPECT_EQ(Stream.Position(), End);
  EXPECT_EQ(Target.Name(), "Hash1");
  EXPECT_EQ(Target.Tag(), -42);
  // Algorithm and HashSize were assigned: the values went to the discard fields.
  EXPECT_EQ(Target.DiscardText, "SHA1");
  EXPECT_EQ(Target.DiscardNumber, 160);
  EXPECT_EQ(Target.Algorithm(), "SHA1");
  EXPECT_EQ(Target.HashSize(), 160);
}

TEST(ComponentStreamingTest, TextWithZeroBytesAndRecordsBackToBack) {
  TComponent A, B;
  // The explicit length 3 keeps the zero byte and the "b"; built from the bare literal, the string
  // would stop after "a".
  A.SetName(std::string("a\0b", 3));
  B.SetName("");
  B.SetTag(INT32_MIN);
  TMemoryStream Stream;
  WriteComponent(Stream, A);
  WriteComponent(Stream, B);
  Stream.SetPosition(0);
  TComponent RA, RB;
  // Starts out non-empty so that the stored empty name has to overwrite it; a reader that skipped
  // empty text would fail below.
  RB.SetName("not empty");
  ReadComponent(Stream, RA);
  ReadComponent(Stream, RB);
  EXPECT_EQ(RA.Name(), std::string("a\0b", 3));
  EXPECT_EQ(RB.Name(), "");
  EXPECT_EQ(RB.Tag(), INT32_MIN);
  EXPECT_EQ(Stream.Position(), Stream.Size());
}

// Builds records by hand, in the documented layout.
struct TRecord {
  // Four signature characters and a version byte open each record. The length 5 is given
  // explicitly, as elsewhere in these tests when a literal holds control bytes.
  std::string Bytes = std::string("NVCP\x01", 5);
  // Low byte first, so a count of 2 becomes 02 00. It is not checked against the properties
  // appended later, which lets a test build a mismatch.
  TRecord& Count(uint16_t N) {
    Bytes += static_cast<char>(N & 0xFF);
    Bytes += static_cast<char>(N >> 8);
    return *this;
  }
  // The length takes a single byte, so names here must stay below 256 characters.
  TRecord& Name(const std::string& N) {
    Bytes += static_cast<char>(N.size());
    Bytes += N;
    return *this;
  }
  TRecord& Kind(uint8_t K) {
    Bytes += static_cast<char>(K);
    return *this;
  }
  TRecord& Int(const std::string& N, uint32_t V) { return Name(N).Kind(0).Raw32(V); }
  // Kind 1 is followed by a 32-bit length and then the bytes without a terminator, whereas kind 0
  // is followed directly by the 32-bit value.
  TRecord& Text(const std::string& N, const std::string& V) {
    Name(N).Kind(1).Raw32(static_cast<uint32_t>(V.size()));
    Bytes += V;
    return *this;
  }
  TRecord& Raw32(uint32_t V) {
    // Least significant byte first: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i) Bytes += static_cast<char>((V >> (8 * i)) & 0xFF);
    return *this;
  }
};

TEST(ComponentStreamingTest, HandBuiltRecordMatchesTheDocumentedLayout) {
  TComponent C;
  C.SetName("ab");
  C.SetTag(0x01020304);
  TMemoryStream Stream;
  WriteComponent(Stream, C);
  // Comes to 28 bytes: 5 for the opening, 2 for the count, 12 for Name (1+4+1+4+2) and 9 for Tag
  // (1+3+1+4).
  const std::string Expected = TRecord().Count(2).Text("Name", "ab").Int("Tag", 0x01020304).Bytes;
  // Must stop the test on a mismatch, since the next line reads Expected.size() bytes from the
  // stream's memory.
  ASSERT_EQ(Stream.Size(), static_cast<int64_t>(Expected.size()));
  EXPECT_EQ(std::string(static_cast<const char*>(Stream.Memory()), Expected.size()), Expected);
}

struct MalformedCase {
  const char* What;
  std::string Bytes;
  const char* Message;
};

TEST(ComponentStreamingTest, MalformedRecordRaisesAndChangesNothing) {
  const std::string Good = TRecord().Count(2).Text("Name", "new").Int("Tag", 9).Bytes;
  std::vector<MalformedCase> Cases = {
      {"signature", "NVCQ" + Good.substr(4), "Invalid component stream format"},
      {"version", std::string("NVCP\x02", 5) + Good.substr(5), "Invalid component stream format"},
      {"empty name", TRecord().Count(1).Int("", 1).Bytes, "Invalid component stream format"},
      {"kind", TRecord().Count(1).Name("Tag").Kind(7).Raw32(0).Bytes,
       "Invalid component stream format"},
      {"text past the end", TRecord().Count(1).Name("Name").Kind(1).Raw32(0x7FFFFFFF).Bytes + "x",
       "Invalid component stream format"},
      {"unknown property", TRecord().Count(2).Text("Name", "new").Int("Colour", 3).Bytes,
       "Property Colour does not exist"},
      {"wrong type", TRecord().Count(1).Int("Name", 3).Bytes,
       "Property Name is stored with the wrong type"},
      {"twice", TRecord().Count(2).Int("Tag", 1).Int("Tag", 2).Bytes,
       "Property Tag is stored twice"},
  };
  // Every proper prefix of a good record is cut short.
  for (size_t n = 0; n < Good.size(); ++n) {
    // Good is 29 bytes long, so this adds the lengths 0 to 28; the full record is left out because
    // it would be read without an error.
    Cases.push_back({"truncated", Good.substr(0, n), "Invalid component stream format"});
  }
  for (const MalformedCase& Case : Cases) {
    SCOPED_TRACE(std::string(Case.What) + ", " + std::to_string(Case.Bytes.size()) + " bytes");
    TMemoryStream Stream;
    // Puts the record at offset 3, so that returning to its start can be told apart from rewinding
    // to 0.
    Stream.WriteBuffer("pre", 3);
    Stream.WriteBuffer(Case.Bytes.data(), static_cast<int32_t>(Case.Bytes.size()));
    Stream.SetPosition(3);
    TComponent C;
    C.SetName("old");
    C.SetTag(5);
    try {
      ReadComponent(Stream, C);
      ADD_FAILURE() << "no exception";
    } catch (const EReadError& E) {
      EXPECT_EQ(E.Message(), Case.Message);
    }
    // In the cases "unknown property" and "twice" a valid entry precedes the bad one. These checks
    // fail if the reader assigns values as it goes instead of validating the whole record first.
    EXPECT_EQ(C.Name(), "old");
    EXPECT_EQ(C.Tag(), 5);
    EXPECT_EQ(Stream.Position(), 3);
  }
}

TEST(ComponentStreamingTest, RecordOfAnotherClassNamesTheMissingProperty) {
  TDCP_sha1 Hash;
  TMemoryStream Stream;
  WriteComponent(Stream, Hash);
  Stream.SetPosition(0);
  TDCP_blowfish Cipher;
  try {
    ReadComponent(Stream, Cipher);
    ADD_FAILURE() << "no exception";
  } catch (const EReadError& E) {
    // The cipher also publishes Name, Tag and Algorithm, so HashSize is the first entry of the
    // hash's record that it lacks.
    EXPECT_EQ(E.Message(), "Property HashSize does not exist");
  }
}

}  // namespace
}  // namespace norvane
