/*
 * Tests the query layer against a scripted provider whose results, failures and transaction steps
 * are kept in Script(): named parameters in the SQL text become positional placeholders, take
 * their type from the setter used and keep values across text changes; fields convert values
 * between kinds with the regional formats, refuse writes outside edit state and bind by name when
 * declared. The fixture links FQuery to a connection on the "Scripted" provider, which fetches all
 * rows at once. TTransacting uses "ScriptedTx", which fetches in blocks and logs each transaction
 * step, to check when statements commit. Results and failures are looked up by the exact statement
 * text.
 */
#include "tests/dataaccess/DataAccessTest.h"

#include "platform/FormatSettings.h"

namespace vantrelo::test {
namespace {

class Query : public DataAccessTest {
protected:
    // The base setup runs first so the shared script is in place before the connection and query
    // are attached.
    void SetUp() override {
        DataAccessTest::SetUp();
        FConnection.SetProviderName(u"Scripted");
        FQuery.SetConnection(&FConnection);
    }

    // A result of n rows with an integer code, a text and a date-time column.
    void ScriptRows(const std::u16string& sql, int n) {
        // Registers a canned result under the exact SQL text; any query or provider on the shared
        // script that sends that text receives these rows.
        TScriptedResult r;
        r.Columns = {Column(u"CODE", ftInteger), Column(u"NAME", ftString, u"T", 30), Column(u"WHEN", ftDateTime)};
        for (int i = 1; i <= n; ++i)
            r.Rows.push_back({TVariant(std::int32_t(i)), TVariant(AnsiString("row")), TVariant(TDateTime(i))});
        Script().Results[sql] = std::move(r);
    }

    // A connection whose provider needs transactions, with a reader of one row and a writer.
    struct TTransacting {
        TDbConnection Connection;
        TDbQuery Reader, Writer;
        // The scripted result is registered under the reader's text, so opening the reader returns
        // one row; the writer's update has no result and only runs.
        explicit TTransacting(Query& test) {
            Connection.SetProviderName(u"ScriptedTx");
            test.ScriptRows(u"select * from t", 1);
            Reader.SetConnection(&Connection);
            Writer.SetConnection(&Connection);
            Reader.SQL().SetText(u"select * from t");
            Writer.SQL().SetText(u"update t set a=1");
        }
    };

    // The query's name is the prefix of its error messages, as "sqlCloud: ..." in the tests below.
    TDbConnection FConnection{u"BaseLocal"};
    TDbQuery FQuery{u"sqlCloud"};
};

TEST_F(Query, OccurrencesOfOneNameShareOneValueAndType) {
    FQuery.SQL().Add(u"insert into t (a,b) values (:prod_nome,:B)");
    FQuery.SQL().Add(u" on duplicate key update a=:PROD_NOME, b=:b");
    // Four occurrences give four parameters, even though only two names are used; names match
    // without regard to case.
    ASSERT_EQ(FQuery.Params().size(), 4u);
    FQuery.ParamByName(u"Prod_Nome").SetAsString(u"Café");
    FQuery.ParamByName(u"b").SetAsInteger(7);
    FQuery.ExecSQL();
    const TSentStatement& sent = Script().Statements.back();
    // Each occurrence becomes a "?" in order, and the lines of the text are joined with CR LF.
    EXPECT_EQ(Utf8(sent.Text), "insert into t (a,b) values (?,?)\r\n on duplicate key update a=?, b=?");
    ASSERT_EQ(sent.Params.size(), 4u);
    for (int i : {0, 2}) {
        // Occurrences 0 and 2 are both "prod_nome" in some case, so setting one name filled both,
        // with the wide-string type from SetAsString.
        EXPECT_EQ(sent.Params[i].Value, TVariant(u"Café"));
        EXPECT_EQ(sent.Params[i].DataType, ftWideString);
    }
    for (int i : {1, 3}) EXPECT_EQ(sent.Params[i].Value, TVariant(std::int32_t(7)));
    EXPECT_EQ(Utf8(sent.Params[2].Name), "PROD_NOME");  // the letter case as written
}

TEST_F(Query, ParameterTypesFollowTheValueKinds) {
    // Twelve names, one for each kind of setter; ":never" is left unset to show the state of an
    // untouched parameter.
    FQuery.SQL().SetText(u"select :i, :f, :w, :s, :l, :b, :dt, :d, :raw, :bytes, :n, :never");
    auto P = [&](const char16_t* n) -> TDbParam& { return FQuery.ParamByName(n); };
    P(u"i").SetAsInteger(1);
    P(u"f").SetAsFloat(1.5);
    P(u"w").SetAsString(u"w");
    P(u"s").SetAsAnsiString(AnsiString("s"));
    P(u"l").SetAsLargeInt(1LL << 40);
    P(u"b").SetAsBoolean(true);
    P(u"dt").SetValue(TVariant(TDateTime(2.5)));
    P(u"d").SetAsDate(TDateTime(2.5));
    // Bytes given through a plain variant leave the type unknown, while SetAsBytes gives
    // ftVarBytes.
    P(u"raw").SetValue(TVariant(TBytes{1, 2}));
    P(u"bytes").SetAsBytes(TBytes{3});
    // An empty variant binds the parameter to null without giving it a type.
    P(u"n").SetValue(TVariant());
    const std::pair<const char16_t*, TFieldType> expected[] = {
        {u"i", ftInteger},  {u"f", ftFloat},     {u"w", ftWideString}, {u"s", ftString},
        {u"l", ftLargeint}, {u"b", ftBoolean},   {u"dt", ftDateTime},  {u"d", ftDate},
        {u"raw", ftUnknown}, {u"bytes", ftVarBytes}, {u"n", ftUnknown}, {u"never", ftUnknown}};
    for (auto [name, type] : expected) EXPECT_EQ(P(name).DataType(), type) << Utf8(name);
    EXPECT_TRUE(P(u"n").IsBound());
    EXPECT_TRUE(P(u"n").IsNull());
    EXPECT_FALSE(P(u"never").IsBound());

    // A type once taken stays for untyped setters; the date setters always set theirs.
    P(u"i").SetAsFloat(2.5);
    EXPECT_EQ(P(u"i").DataType(), ftInteger);
    P(u"i").SetAsDateTime(TDateTime(1));
    EXPECT_EQ(P(u"i").DataType(), ftDateTime);
    // Clearing drops the value to null but keeps the last type.
    P(u"i").Clear();
    EXPECT_EQ(P(u"i").DataType(), ftDateTime);
    EXPECT_TRUE(P(u"i").IsNull());
}

TEST_F(Query, ParamByNameIgnoresCaseAndNamesTheQueryInItsError) {
    FQuery.SQL().SetText(u"select * from t where a = :Code");
    // Lookup ignores case, and returns the very parameter in the list, not a copy.
    EXPECT_EQ(&FQuery.ParamByName(u"CODE"), &FQuery.Params()[0]);
    EXPECT_EQ(MessageOf([&] { FQuery.ParamByName(u"missing"); }), "sqlCloud: Parameter 'missing' not found");
    TDbQuery unnamed;
    // A query with no name gives the message without a prefix.
    EXPECT_EQ(MessageOf([&] { unnamed.ParamByName(u"x"); }), "Parameter 'x' not found");
}

TEST_F(Query, KeepsValuesOfNamesThatSurviveATextChange) {
    FQuery.SQL().SetText(u"select :a, :b");
    FQuery.ParamByName(u"a").SetAsInteger(1);
    FQuery.ParamByName(u"b").SetAsInteger(2);
    // "a" survives because ":A" matches it without regard to case; "b" is gone and "c" starts
    // unbound.
    FQuery.SQL().SetText(u"select :A, :c");
    EXPECT_EQ(FQuery.ParamByName(u"a").Value(), TVariant(std::int32_t(1)));
    EXPECT_FALSE(FQuery.ParamByName(u"c").IsBound());
    EXPECT_EQ(FQuery.FindParam(u"b"), nullptr);

    // Cleared and written again, the same text starts with fresh values (and types), as any
    // other text after an empty one, and its two occurrences of a name still share one; also
    // when another text came in between, as a download's product and movement take turns.
    for (int round = 0; round < 3; ++round) {
        // Clearing empties the text, so the same text added after it starts from fresh values and
        // types.
        FQuery.SQL().Clear();
        FQuery.SQL().Add(u"select :a, :c, :A");
        EXPECT_FALSE(FQuery.ParamByName(u"a").IsBound()) << round;
        EXPECT_EQ(FQuery.ParamByName(u"a").DataType(), ftUnknown) << round;
        FQuery.ParamByName(u"a").SetAsInteger(round);
        // The third occurrence is ":A", which shares the value set through "a".
        EXPECT_EQ(FQuery.Params()[2].Value(), TVariant(std::int32_t(round)));
        EXPECT_FALSE(FQuery.Params()[1].IsBound());
        // In round 1 another text with "a" comes in between, and still does not carry its value
        // into the next round.
        if (round == 1) {
            FQuery.SQL().Clear();
            FQuery.SQL().Add(u"select :a, :d");
            EXPECT_FALSE(FQuery.ParamByName(u"a").IsBound());
            FQuery.ParamByName(u"d").SetAsString(u"x");
        }
    }

    // Written line by line, a value set between two lines stays with its name.
    FQuery.SQL().Clear();
    // The first line already declares "a", so its value is set before the second line arrives.
    FQuery.SQL().Add(u"select :a,");
    FQuery.ParamByName(u"A").SetAsInteger(7);
    FQuery.SQL().Add(u":b, :a");
    ASSERT_EQ(FQuery.Params().size(), 3u);
    // The later ":a" on the second line joins the name set earlier and shares its value 7.
    EXPECT_EQ(FQuery.Params()[2].Value(), TVariant(std::int32_t(7)));
    EXPECT_FALSE(FQuery.ParamByName(u"b").IsBound());
}

TEST_F(Query, ChangingTheTextClosesTheQuery) {
    ScriptRows(u"select * from t", 3);
    FQuery.SQL().SetText(u"select * from t");
    FQuery.Open();
    // Any change to the text, even adding an empty line, closes the query and drops its fields.
    FQuery.SQL().Add(u"");
    EXPECT_FALSE(FQuery.Active());
    EXPECT_EQ(FQuery.RecordCount(), 0);
    EXPECT_EQ(MessageOf([&] { FQuery.FieldByName(u"CODE"); }), "sqlCloud: Field 'CODE' not found");
}

TEST_F(Query, RecordCountIsWhatIsHeld) {
    // All rows at once (the provider's FetchAll on) ...
    ScriptRows(u"select * from t", 100);
    FQuery.SQL().SetText(u"select * from t");
    FQuery.Open();
    EXPECT_EQ(FQuery.RecordCount(), 100);
    FQuery.Close();
    EXPECT_EQ(FQuery.RecordCount(), 0);

    // ... or in blocks of FetchRows, the next block when navigation reaches the end.
    TDbConnection tx;
    tx.SetProviderName(u"ScriptedTx");
    TDbQuery q;
    q.SetConnection(&tx);
    q.SQL().SetText(u"select * from t");
    q.Open();
    // The block provider holds 25 rows after opening.
    EXPECT_EQ(q.RecordCount(), 25);
    for (int i = 0; i < 25; ++i) q.Next();
    // Moving past the 25th row fetches the next block, so 50 are held and the current row is the
    // 26th.
    EXPECT_EQ(q.RecordCount(), 50);
    EXPECT_EQ(q.FieldByName(u"CODE").AsInteger(), 26);
    // Last fetches every remaining block, so all 100 are held.
    q.Last();
    EXPECT_EQ(q.RecordCount(), 100);
    EXPECT_EQ(q.FieldByName(u"CODE").AsInteger(), 100);

    // A query's own FetchAll option overrides the provider default.
    q.Close();
    // The query's own option takes effect at the next open, which then holds all 100 rows at once.
    q.SpecificOptions().Add(u"FetchAll=True");
    q.Open();
    EXPECT_EQ(q.RecordCount(), 100);
}

TEST_F(Query, WalksRowsUntilEof) {
    ScriptRows(u"select * from t", 3);
    FQuery.SQL().SetText(u"select * from t");
    FQuery.Open();
    std::vector<int> seen;
    while (!FQuery.Eof()) {
        seen.push_back(FQuery.FieldByName(u"code").AsInteger());
        FQuery.Next();
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    // Last moves to the final row and sets Eof while the fields still show that row.
    FQuery.Last();
    EXPECT_TRUE(FQuery.Eof());
    EXPECT_EQ(FQuery.FieldByName(u"code").AsInteger(), 3);
    FQuery.First();
    EXPECT_FALSE(FQuery.Eof());
    EXPECT_EQ(FQuery.FieldByName(u"code").AsInteger(), 1);

    // On an empty result, Eof is set at once, no rows are held and fields read as null.
    ScriptRows(u"select * from empty", 0);
    FQuery.SQL().SetText(u"select * from empty");
    FQuery.Open();
    EXPECT_TRUE(FQuery.Eof());
    EXPECT_EQ(FQuery.RecordCount(), 0);
    EXPECT_TRUE(FQuery.FieldByName(u"CODE").IsNull());
}

TEST_F(Query, NullValuesReadAsZeroEmptyAndDayZero) {
    TScriptedResult r;
    r.Columns = {Column(u"I", ftInteger), Column(u"L", ftLargeint), Column(u"F", ftFloat),
                 Column(u"D", ftDateTime), Column(u"S", ftString),  Column(u"B", ftBlob)};
    // One row of six empty variants, a null in every column.
    r.Rows = {std::vector<TVariant>(6)};
    Script().Results[u"select nulls"] = r;
    FQuery.SQL().SetText(u"select nulls");
    FQuery.Open();
    auto F = [&](const char16_t* n) -> TField& { return FQuery.FieldByName(n); };
    for (const char16_t* n : {u"I", u"L", u"F", u"D", u"S", u"B"}) {
        EXPECT_TRUE(F(n).IsNull());
        EXPECT_TRUE(F(n).AsVariant().IsNull());
        // Each null reads as zero, empty text, an empty byte string or day zero, whatever the
        // column's type.
        EXPECT_EQ(F(n).AsInteger(), 0);
        EXPECT_EQ(F(n).AsLargeInt(), 0);
        EXPECT_EQ(F(n).AsFloat(), 0.0);
        EXPECT_EQ(F(n).AsDateTime(), TDateTime(0));
        EXPECT_EQ(F(n).AsString(), u"");
        EXPECT_TRUE(F(n).AsAnsiString().IsEmpty());
        EXPECT_TRUE(F(n).AsBytes().empty());
    }
}

TEST_F(Query, FieldsGiveTheirValuesInEveryKind) {
    TScriptedResult r;
    r.Columns = {Column(u"I", ftInteger), Column(u"F", ftFloat), Column(u"D", ftDate), Column(u"DT", ftDateTime),
                 Column(u"S", ftString), Column(u"B", ftBlob),   Column(u"BIG", ftLargeint)};
    r.Rows = {{TVariant(std::int32_t(-42)), TVariant(1234.5), TVariant(EncodeDate(2024, 3, 9)),
               TVariant(EncodeDateTime(2024, 3, 9, 14, 5, 0, 0)), TVariant(AnsiString("Caf\xE9")),
               TVariant(TBytes{0, 0x27, 0x5C}), TVariant(std::int64_t(1) << 40)}};
    Script().Results[u"select all"] = r;
    FQuery.SQL().SetText(u"select all");
    FQuery.Open();
    auto F = [&](const char16_t* n) -> TField& { return FQuery.FieldByName(n); };
    EXPECT_EQ(Utf8(F(u"I").AsString()), "-42");
    EXPECT_EQ(F(u"I").AsFloat(), -42.0);
    // Floats become text with a comma as the decimal separator, and dates as day/month/year.
    EXPECT_EQ(Utf8(F(u"F").AsString()), "1234,5");
    EXPECT_EQ(F(u"F").AsInteger(), 1234);  // rounded half to even
    EXPECT_EQ(Utf8(F(u"D").AsString()), "09/03/2024");
    EXPECT_EQ(Utf8(F(u"DT").AsString()), "09/03/2024 14:05:00");
    EXPECT_EQ(F(u"S").AsAnsiString(), AnsiString("Caf\xE9"));
    // The single-byte text is converted on its way to Unicode, giving the é shown.
    EXPECT_EQ(Utf8(F(u"S").AsString()), "Café");
    EXPECT_EQ(F(u"B").AsBytes(), (TBytes{0, 0x27, 0x5C}));
    EXPECT_EQ(F(u"BIG").AsLargeInt(), std::int64_t(1) << 40);
    EXPECT_EQ(Utf8(F(u"BIG").AsString()), "1099511627776");
}

// An unsigned 64-bit column keeps values from 2^63 up; smaller ones still read as Int64,
// also through a field declared Int64, and only a value that does not fit refuses.
TEST_F(Query, UnsignedLargeValuesKeepEveryDigit) {
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    TScriptedResult r;
    r.Columns = {Column(u"ID", ftLargeUint)};
    r.Rows = {{TVariant(max)}, {TVariant(std::uint64_t(42))}};
    Script().Results[u"select ids"] = r;
    FQuery.SQL().SetText(u"select ids");
    FQuery.Open();
    TField& id = FQuery.FieldByName(u"ID");
    EXPECT_EQ(id.DataType(), ftLargeUint);
    EXPECT_EQ(id.AsVariant(), TVariant(max));
    EXPECT_EQ(Utf8(id.AsString()), "18446744073709551615");
    // The largest value is turned into the nearest double.
    EXPECT_EQ(id.AsFloat(), 18446744073709551615.0);
    // A value above the Int64 range refuses the signed read rather than wrapping.
    EXPECT_EQ(MessageOf<EConvertError>([&] { id.AsLargeInt(); }),
              "Could not convert variant of type (UInt64) into type (Int64)");
    // Values can be written only in edit state, so the dataset enters it first.
    FQuery.Edit();
    // Text for 2^63, one past the Int64 range, is stored as an unsigned value.
    id.SetAsString(u"9223372036854775808");
    EXPECT_EQ(id.AsVariant(), TVariant(std::uint64_t(1) << 63));
    // A negative value cannot be stored in an unsigned column.
    EXPECT_EQ(MessageOf<EConvertError>([&] { id.SetAsLargeInt(-1); }),
              "Could not convert variant of type (Int64) into type (UInt64)");
    // Cancel drops the edits, and the next row holds 42, which fits in Int64 and in int.
    FQuery.Cancel();
    FQuery.Next();
    EXPECT_EQ(id.AsLargeInt(), 42);
    EXPECT_EQ(id.AsInteger(), 42);

    TDbQuery declared(u"sqlCloud");
    declared.SetConnection(&FConnection);
    // A field declared Int64 over the unsigned column still reads the value that fits.
    declared.AddField(u"ID", ftLargeint);
    declared.SQL().SetText(u"select ids");
    declared.Open();
    declared.Next();
    EXPECT_EQ(declared.FieldByName(u"ID").AsLargeInt(), 42);

    FQuery.SQL().SetText(u"select :id");
    FQuery.ParamByName(u"id").SetValue(TVariant(max));
    // An unsigned variant gives the parameter the unsigned 64-bit type.
    EXPECT_EQ(FQuery.ParamByName(u"id").DataType(), ftLargeUint);
}

TEST_F(Query, DeclaredFieldsBindByNameAndRefuseOtherTypes) {
    ScriptRows(u"select * from t", 1);
    FQuery.AddField(u"code", ftInteger);
    FQuery.AddField(u"WHEN", ftDateTime);
    FQuery.SQL().SetText(u"select * from t");
    FQuery.Open();
    // With declared fields, the query holds only those and ignores the result's other columns.
    EXPECT_EQ(FQuery.Fields().size(), 2u);  // only the declared ones
    // Declared as "code", found as "CODE": names match without regard to case.
    EXPECT_EQ(FQuery.FieldByName(u"CODE").AsInteger(), 1);

    TDbQuery wrong(u"sqlProdLocal");
    wrong.SetConnection(&FConnection);
    wrong.AddField(u"NAME", ftInteger);
    wrong.SQL().SetText(u"select * from t");
    // A declared type that differs from the column's type refuses the open with the field, both
    // type names and the query's name.
    EXPECT_EQ(MessageOf([&] { wrong.Open(); }),
              "sqlProdLocal: Type mismatch for field 'NAME', expecting: Integer actual: String");
    // A refused open leaves the query closed.
    EXPECT_FALSE(wrong.Active());

    TDbQuery missing(u"sqlProdLocal");
    missing.SetConnection(&FConnection);
    missing.AddField(u"ABSENT", ftInteger);
    missing.SQL().SetText(u"select * from t");
    EXPECT_EQ(MessageOf([&] { missing.Open(); }), "sqlProdLocal: Field 'ABSENT' not found");
}

TEST_F(Query, FieldsAreSetOnlyInEditState) {
    ScriptRows(u"select * from t", 1);
    FQuery.SQL().SetText(u"select * from t");
    FQuery.Open();
    FQuery.Close();
    // A closed dataset can be neither read nor written.
    for (auto use : {+[](TField& f) { f.AsInteger(); }, +[](TField& f) { f.IsNull(); },
                     +[](TField& f) { f.SetAsInteger(1); }})
        EXPECT_EQ(MessageOf([&] { use(FQuery.FieldByName(u"CODE")); }),
                  "sqlCloud: Cannot perform this operation on a closed dataset");
    FQuery.Open();
    // An open query that is not in edit state refuses writes and keeps the value.
    EXPECT_EQ(MessageOf([&] { FQuery.FieldByName(u"CODE").SetAsInteger(5); }),
              "sqlCloud: Dataset not in edit or insert mode");
    EXPECT_EQ(FQuery.FieldByName(u"CODE").AsInteger(), 1);
}

TEST_F(Query, TextSettersUseTheRegionalFormats) {
    ScriptRows(u"select * from t", 1);
    FQuery.SQL().SetText(u"select * from t");
    FQuery.Open();
    FQuery.Edit();
    // Text is read with the regional day/month/year format and a time of day.
    FQuery.FieldByName(u"WHEN").SetAsString(u"01/01/1988 10:11:12");
    // Empty text sets the field to null.
    FQuery.FieldByName(u"CODE").SetAsString(u"");
    EXPECT_EQ(FQuery.FieldByName(u"WHEN").AsDateTime(), EncodeDateTime(1988, 1, 1, 10, 11, 12, 0));
    EXPECT_TRUE(FQuery.FieldByName(u"CODE").IsNull());
    // A date that does not exist is refused.
    EXPECT_THROW(FQuery.FieldByName(u"WHEN").SetAsString(u"31/02/1988"), EConvertError);
    // Cancel restores the values held before the edit.
    FQuery.Cancel();
    EXPECT_EQ(FQuery.FieldByName(u"CODE").AsInteger(), 1);
}

TEST_F(Query, AFailedStatementLeavesTheQueryClosedWithItsValues) {
    FQuery.SQL().SetText(u"select * from t where a=:a");
    FQuery.ParamByName(u"a").SetAsInteger(3);
    // Failures are keyed by the text as sent, with the parameter already turned into a
    // placeholder.
    Script().StatementFailures.emplace(u"select * from t where a=?", EDataAccessError(1146, u"no such table"));
    EXPECT_EQ(MessageOf([&] { FQuery.Open(); }), "no such table");
    EXPECT_FALSE(FQuery.Active());
    EXPECT_EQ(FQuery.ParamByName(u"a").Value(), TVariant(std::int32_t(3)));
    // A statement failure leaves the connection up; only a lost connection closes it, as the next
    // test shows.
    EXPECT_TRUE(FConnection.Connected());  // not a lost connection
}

TEST_F(Query, ALostConnectionIsClosedSoItCanBeReopened) {
    FQuery.SQL().SetText(u"update t set a=1");
    FConnection.Connect();
    // With this option, a failure also drops the scripted connection, as a lost server would.
    Script().LoseConnectionOnFailure = true;
    Script().StatementFailures.emplace(u"update t set a=1",
                                       EDataAccessError(2013, u"Lost connection to MySQL server during query"));
    try {
        FQuery.ExecSQL();
        FAIL();
    } catch (const EDataAccessError& e) {
        EXPECT_EQ(e.ErrorCode(), 2013);
    }
    EXPECT_FALSE(FConnection.Connected());
    // The connection is closed and no longer counted, so the next statement opens a new one.
    EXPECT_EQ(FConnection.ConnectionCount(), 0);
    Script().StatementFailures.clear();
    FQuery.ExecSQL();  // reconnects by itself
    EXPECT_TRUE(FConnection.Connected());
}

TEST_F(Query, ExecSQLCommitsByTheAutomaticCommitRule) {
    TTransacting s(*this);
    TDbConnection& tx = s.Connection;
    TDbQuery &reader = s.Reader, &writer = s.Writer;
    // With no other user of the transaction, it starts and then commits fully.
    writer.ExecSQL();  // the only user of the transaction: a hard commit
    EXPECT_EQ(Script().TransactionLog, (std::vector<std::u16string>{u"start", u"commit"}));
    reader.Open();
    // The open reader still holds the transaction, so the commit keeps it open with commit
    // retaining.
    writer.ExecSQL();  // the reader still holds the transaction: commit-retaining
    EXPECT_EQ(Script().TransactionLog,
              (std::vector<std::u16string>{u"start", u"commit", u"start", u"commit retaining"}));
    EXPECT_TRUE(reader.Active());
    // Without automatic commit, the statement runs inside the open transaction and adds no step to
    // the log.
    writer.AutoCommit = false;
    writer.ExecSQL();
    EXPECT_EQ(Script().TransactionLog.size(), 4u);
    // Disconnecting commits the work that was left open.
    tx.Disconnect();  // what is still open is committed, not thrown away
    EXPECT_EQ(Script().TransactionLog.back(), u"commit");
}

// A unit commits what ran before it only when something did: units back to back cost one
// commit each, and a rollback still undoes the unit alone.
TEST_F(Query, AnExplicitTransactionCommitsEarlierWorkFirstOnlyWhenThereIsSome) {
    TTransacting s(*this);
    TDbConnection& tx = s.Connection;
    TDbQuery &reader = s.Reader, &writer = s.Writer;
    reader.Open();  // holds the transaction: its ends retain the context
    writer.AutoCommit = false;
    // Work outside any unit starts the transaction, and the first unit commits it before its own
    // statements run.
    writer.ExecSQL();  // work of no unit, committed before the first one
    RunInTransaction(tx, [&] { writer.ExecSQL(); });
    RunInTransaction(tx, [&] { writer.ExecSQL(); });
    // start, the commit of earlier work, then one commit retaining per unit; the second unit found
    // nothing pending, so it added no commit of its own.
    EXPECT_EQ(Script().TransactionLog,
              (std::vector<std::u16string>{u"start", u"commit retaining", u"commit retaining", u"commit retaining"}));
    // The second statement of the next unit fails under its new text.
    Script().StatementFailures.emplace(u"update t set a=2", EDataAccessError(1406, u"Data too long"));
    EXPECT_THROW(RunInTransaction(tx, [&] {
                     writer.ExecSQL();
                     writer.SQL().SetText(u"update t set a=2");
                     writer.ExecSQL();
                 }),
                 EDataAccessError);
    // The failed unit adds only its rollback: nothing was pending before it, so it began with no
    // commit.
    EXPECT_EQ(Script().TransactionLog.size(), 5u);
    EXPECT_EQ(Script().TransactionLog.back(), u"rollback retaining");
    // The rollback keeps the context, so the reader stays open.
    EXPECT_TRUE(reader.Active());
}

} // namespace
} // namespace vantrelo::test
