/*
 * Defines a thousand test cases with the ZEVA_TEST macro from the included header. Each is named
 * by a quoted string, "k::test_" followed by a five-digit zero-padded index from 00000 to 00999.
 * Every body is empty except those whose index ends in 5, which only call std::raise(SIGSEGV),
 * giving 100 signalling tests and 900 empty ones. The tests share no variables and call nothing of
 * each other, so the only thing linking them is the process they run in: a SIGSEGV left to its
 * default action ends that whole process. The <csignal> include supplies both std::raise and the
 * SIGSEGV constant that the signalling bodies need.
 */
#include <zevatest/zevatest.hpp>
#include <chrono>
#include <iostream>
#include <csignal>
// Index 00000 opens the sequence. Zero padding keeps string order equal to numeric order:
// "k::test_00009" sorts before "k::test_00010", while unpadded "k::test_10" would sort before
// "k::test_9". The braces hold only spaces, so this test does nothing and finishes at once.
ZEVA_TEST("k::test_00000") {  }
ZEVA_TEST("k::test_00001") {  }
ZEVA_TEST("k::test_00002") {  }
ZEVA_TEST("k::test_00003") {  }
ZEVA_TEST("k::test_00004") {  }
// First signalling test: 5 % 10 == 5. std::raise sends SIGSEGV to the running program before it
// returns. With the default disposition, SIGSEGV ends the process abnormally, so the call never
// returns. Any test that had not yet run in that process does not run. If a SIGSEGV handler is
// installed and it returns, std::raise returns too, and the body then ends just as an empty one
// would.
ZEVA_TEST("k::test_00005") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00006") {  }
ZEVA_TEST("k::test_00007") {  }
ZEVA_TEST("k::test_00008") {  }
ZEVA_TEST("k::test_00009") {  }
// Index 00010 falls between the first and second signalling tests. The nine indices 00006 through
// 00014 all have empty bodies, and this spacing of nine empty tests between signals holds through
// the whole list.
ZEVA_TEST("k::test_00010") {  }
ZEVA_TEST("k::test_00011") {  }
ZEVA_TEST("k::test_00012") {  }
ZEVA_TEST("k::test_00013") {  }
ZEVA_TEST("k::test_00014") {  }
// Second signalling test. Every signalling index has the form 10k + 5 for k from 0 to 99; here k =
// 1, since 10 * 1 + 5 = 15.
ZEVA_TEST("k::test_00015") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00016") {  }
ZEVA_TEST("k::test_00017") {  }
ZEVA_TEST("k::test_00018") {  }
ZEVA_TEST("k::test_00019") {  }
ZEVA_TEST("k::test_00020") {  }
ZEVA_TEST("k::test_00021") {  }
ZEVA_TEST("k::test_00022") {  }
ZEVA_TEST("k::test_00023") {  }
ZEVA_TEST("k::test_00024") {  }
// Index 00025, k = 2. The body is the same single call as at 00005. Nothing in it depends on the
// index, so any one signalling test behaves like any other.
ZEVA_TEST("k::test_00025") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00026") {  }
ZEVA_TEST("k::test_00027") {  }
ZEVA_TEST("k::test_00028") {  }
ZEVA_TEST("k::test_00029") {  }
ZEVA_TEST("k::test_00030") {  }
ZEVA_TEST("k::test_00031") {  }
ZEVA_TEST("k::test_00032") {  }
ZEVA_TEST("k::test_00033") {  }
ZEVA_TEST("k::test_00034") {  }
ZEVA_TEST("k::test_00035") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00036") {  }
ZEVA_TEST("k::test_00037") {  }
ZEVA_TEST("k::test_00038") {  }
ZEVA_TEST("k::test_00039") {  }
ZEVA_TEST("k::test_00040") {  }
ZEVA_TEST("k::test_00041") {  }
ZEVA_TEST("k::test_00042") {  }
ZEVA_TEST("k::test_00043") {  }
ZEVA_TEST("k::test_00044") {  }
// Here the signal is sent with std::raise rather than by a real invalid memory access. When a
// handler returns, POSIX resumes just after the raise call. For a real fault, a returning handler
// goes back to the faulting instruction. Replacing this body with a genuine bad access would
// therefore change what happens whenever a returning handler is in place.
ZEVA_TEST("k::test_00045") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00046") {  }
ZEVA_TEST("k::test_00047") {  }
ZEVA_TEST("k::test_00048") {  }
ZEVA_TEST("k::test_00049") {  }
ZEVA_TEST("k::test_00050") {  }
ZEVA_TEST("k::test_00051") {  }
ZEVA_TEST("k::test_00052") {  }
ZEVA_TEST("k::test_00053") {  }
ZEVA_TEST("k::test_00054") {  }
ZEVA_TEST("k::test_00055") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00056") {  }
ZEVA_TEST("k::test_00057") {  }
ZEVA_TEST("k::test_00058") {  }
ZEVA_TEST("k::test_00059") {  }
ZEVA_TEST("k::test_00060") {  }
ZEVA_TEST("k::test_00061") {  }
ZEVA_TEST("k::test_00062") {  }
ZEVA_TEST("k::test_00063") {  }
ZEVA_TEST("k::test_00064") {  }
ZEVA_TEST("k::test_00065") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00066") {  }
ZEVA_TEST("k::test_00067") {  }
ZEVA_TEST("k::test_00068") {  }
ZEVA_TEST("k::test_00069") {  }
// Index 00070 has an empty body. An empty test and a signalling test differ only in that one call,
// and the empty ones have no other side effect.
ZEVA_TEST("k::test_00070") {  }
ZEVA_TEST("k::test_00071") {  }
ZEVA_TEST("k::test_00072") {  }
ZEVA_TEST("k::test_00073") {  }
ZEVA_TEST("k::test_00074") {  }
ZEVA_TEST("k::test_00075") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00076") {  }
ZEVA_TEST("k::test_00077") {  }
ZEVA_TEST("k::test_00078") {  }
ZEVA_TEST("k::test_00079") {  }
ZEVA_TEST("k::test_00080") {  }
ZEVA_TEST("k::test_00081") {  }
ZEVA_TEST("k::test_00082") {  }
ZEVA_TEST("k::test_00083") {  }
ZEVA_TEST("k::test_00084") {  }
ZEVA_TEST("k::test_00085") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00086") {  }
ZEVA_TEST("k::test_00087") {  }
ZEVA_TEST("k::test_00088") {  }
ZEVA_TEST("k::test_00089") {  }
ZEVA_TEST("k::test_00090") {  }
ZEVA_TEST("k::test_00091") {  }
ZEVA_TEST("k::test_00092") {  }
ZEVA_TEST("k::test_00093") {  }
ZEVA_TEST("k::test_00094") {  }
// Tenth signalling test (k = 9). Of the hundred indices 00000 through 00099, exactly ten signal:
// 05, 15, 25, up to 95. The same one-in-ten ratio repeats in every block of a hundred that
// follows.
ZEVA_TEST("k::test_00095") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00096") {  }
ZEVA_TEST("k::test_00097") {  }
ZEVA_TEST("k::test_00098") {  }
ZEVA_TEST("k::test_00099") {  }
// Index 00100 is the first to use three significant digits, yet the padded name keeps the same
// width. Every name is 8 characters of "k::test_" plus 5 digits, 13 characters in all.
ZEVA_TEST("k::test_00100") {  }
ZEVA_TEST("k::test_00101") {  }
ZEVA_TEST("k::test_00102") {  }
ZEVA_TEST("k::test_00103") {  }
ZEVA_TEST("k::test_00104") {  }
ZEVA_TEST("k::test_00105") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00106") {  }
ZEVA_TEST("k::test_00107") {  }
ZEVA_TEST("k::test_00108") {  }
ZEVA_TEST("k::test_00109") {  }
ZEVA_TEST("k::test_00110") {  }
ZEVA_TEST("k::test_00111") {  }
ZEVA_TEST("k::test_00112") {  }
ZEVA_TEST("k::test_00113") {  }
ZEVA_TEST("k::test_00114") {  }
ZEVA_TEST("k::test_00115") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00116") {  }
ZEVA_TEST("k::test_00117") {  }
ZEVA_TEST("k::test_00118") {  }
ZEVA_TEST("k::test_00119") {  }
ZEVA_TEST("k::test_00120") {  }
ZEVA_TEST("k::test_00121") {  }
ZEVA_TEST("k::test_00122") {  }
ZEVA_TEST("k::test_00123") {  }
ZEVA_TEST("k::test_00124") {  }
ZEVA_TEST("k::test_00125") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00126") {  }
ZEVA_TEST("k::test_00127") {  }
ZEVA_TEST("k::test_00128") {  }
ZEVA_TEST("k::test_00129") {  }
ZEVA_TEST("k::test_00130") {  }
ZEVA_TEST("k::test_00131") {  }
ZEVA_TEST("k::test_00132") {  }
ZEVA_TEST("k::test_00133") {  }
ZEVA_TEST("k::test_00134") {  }
ZEVA_TEST("k::test_00135") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00136") {  }
ZEVA_TEST("k::test_00137") {  }
ZEVA_TEST("k::test_00138") {  }
ZEVA_TEST("k::test_00139") {  }
ZEVA_TEST("k::test_00140") {  }
ZEVA_TEST("k::test_00141") {  }
ZEVA_TEST("k::test_00142") {  }
ZEVA_TEST("k::test_00143") {  }
ZEVA_TEST("k::test_00144") {  }
// Index 00145, k = 14. Counting so far: 15 signalling tests and 131 empty ones among the 146
// indices 00000 through 00145.
ZEVA_TEST("k::test_00145") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00146") {  }
ZEVA_TEST("k::test_00147") {  }
ZEVA_TEST("k::test_00148") {  }
ZEVA_TEST("k::test_00149") {  }
ZEVA_TEST("k::test_00150") {  }
ZEVA_TEST("k::test_00151") {  }
ZEVA_TEST("k::test_00152") {  }
ZEVA_TEST("k::test_00153") {  }
ZEVA_TEST("k::test_00154") {  }
ZEVA_TEST("k::test_00155") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00156") {  }
ZEVA_TEST("k::test_00157") {  }
ZEVA_TEST("k::test_00158") {  }
ZEVA_TEST("k::test_00159") {  }
ZEVA_TEST("k::test_00160") {  }
ZEVA_TEST("k::test_00161") {  }
ZEVA_TEST("k::test_00162") {  }
ZEVA_TEST("k::test_00163") {  }
ZEVA_TEST("k::test_00164") {  }
ZEVA_TEST("k::test_00165") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00166") {  }
ZEVA_TEST("k::test_00167") {  }
ZEVA_TEST("k::test_00168") {  }
ZEVA_TEST("k::test_00169") {  }
ZEVA_TEST("k::test_00170") {  }
ZEVA_TEST("k::test_00171") {  }
ZEVA_TEST("k::test_00172") {  }
ZEVA_TEST("k::test_00173") {  }
ZEVA_TEST("k::test_00174") {  }
ZEVA_TEST("k::test_00175") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00176") {  }
ZEVA_TEST("k::test_00177") {  }
ZEVA_TEST("k::test_00178") {  }
ZEVA_TEST("k::test_00179") {  }
ZEVA_TEST("k::test_00180") {  }
ZEVA_TEST("k::test_00181") {  }
ZEVA_TEST("k::test_00182") {  }
ZEVA_TEST("k::test_00183") {  }
ZEVA_TEST("k::test_00184") {  }
ZEVA_TEST("k::test_00185") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00186") {  }
ZEVA_TEST("k::test_00187") {  }
ZEVA_TEST("k::test_00188") {  }
ZEVA_TEST("k::test_00189") {  }
ZEVA_TEST("k::test_00190") {  }
ZEVA_TEST("k::test_00191") {  }
ZEVA_TEST("k::test_00192") {  }
ZEVA_TEST("k::test_00193") {  }
ZEVA_TEST("k::test_00194") {  }
// Index 00195 is the twentieth signalling test (k = 19), closing the second block of a hundred
// with 20 signals out of 200 tests.
ZEVA_TEST("k::test_00195") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00196") {  }
ZEVA_TEST("k::test_00197") {  }
ZEVA_TEST("k::test_00198") {  }
ZEVA_TEST("k::test_00199") {  }
ZEVA_TEST("k::test_00200") {  }
ZEVA_TEST("k::test_00201") {  }
ZEVA_TEST("k::test_00202") {  }
ZEVA_TEST("k::test_00203") {  }
ZEVA_TEST("k::test_00204") {  }
ZEVA_TEST("k::test_00205") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00206") {  }
ZEVA_TEST("k::test_00207") {  }
ZEVA_TEST("k::test_00208") {  }
ZEVA_TEST("k::test_00209") {  }
ZEVA_TEST("k::test_00210") {  }
ZEVA_TEST("k::test_00211") {  }
ZEVA_TEST("k::test_00212") {  }
ZEVA_TEST("k::test_00213") {  }
ZEVA_TEST("k::test_00214") {  }
ZEVA_TEST("k::test_00215") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00216") {  }
ZEVA_TEST("k::test_00217") {  }
ZEVA_TEST("k::test_00218") {  }
ZEVA_TEST("k::test_00219") {  }
ZEVA_TEST("k::test_00220") {  }
ZEVA_TEST("k::test_00221") {  }
ZEVA_TEST("k::test_00222") {  }
ZEVA_TEST("k::test_00223") {  }
ZEVA_TEST("k::test_00224") {  }
ZEVA_TEST("k::test_00225") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00226") {  }
ZEVA_TEST("k::test_00227") {  }
ZEVA_TEST("k::test_00228") {  }
ZEVA_TEST("k::test_00229") {  }
ZEVA_TEST("k::test_00230") {  }
ZEVA_TEST("k::test_00231") {  }
ZEVA_TEST("k::test_00232") {  }
ZEVA_TEST("k::test_00233") {  }
ZEVA_TEST("k::test_00234") {  }
ZEVA_TEST("k::test_00235") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00236") {  }
ZEVA_TEST("k::test_00237") {  }
ZEVA_TEST("k::test_00238") {  }
ZEVA_TEST("k::test_00239") {  }
ZEVA_TEST("k::test_00240") {  }
ZEVA_TEST("k::test_00241") {  }
ZEVA_TEST("k::test_00242") {  }
ZEVA_TEST("k::test_00243") {  }
ZEVA_TEST("k::test_00244") {  }
ZEVA_TEST("k::test_00245") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00246") {  }
ZEVA_TEST("k::test_00247") {  }
ZEVA_TEST("k::test_00248") {  }
ZEVA_TEST("k::test_00249") {  }
// Index 00250 has an empty body. The index inside the quoted name is only text. Whether a test
// signals depends on its body alone, so moving this body under another name would not make that
// name signal or stop signalling.
ZEVA_TEST("k::test_00250") {  }
ZEVA_TEST("k::test_00251") {  }
ZEVA_TEST("k::test_00252") {  }
ZEVA_TEST("k::test_00253") {  }
ZEVA_TEST("k::test_00254") {  }
ZEVA_TEST("k::test_00255") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00256") {  }
ZEVA_TEST("k::test_00257") {  }
ZEVA_TEST("k::test_00258") {  }
ZEVA_TEST("k::test_00259") {  }
ZEVA_TEST("k::test_00260") {  }
ZEVA_TEST("k::test_00261") {  }
ZEVA_TEST("k::test_00262") {  }
ZEVA_TEST("k::test_00263") {  }
ZEVA_TEST("k::test_00264") {  }
ZEVA_TEST("k::test_00265") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00266") {  }
ZEVA_TEST("k::test_00267") {  }
ZEVA_TEST("k::test_00268") {  }
ZEVA_TEST("k::test_00269") {  }
ZEVA_TEST("k::test_00270") {  }
ZEVA_TEST("k::test_00271") {  }
ZEVA_TEST("k::test_00272") {  }
ZEVA_TEST("k::test_00273") {  }
ZEVA_TEST("k::test_00274") {  }
ZEVA_TEST("k::test_00275") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00276") {  }
ZEVA_TEST("k::test_00277") {  }
ZEVA_TEST("k::test_00278") {  }
ZEVA_TEST("k::test_00279") {  }
ZEVA_TEST("k::test_00280") {  }
ZEVA_TEST("k::test_00281") {  }
ZEVA_TEST("k::test_00282") {  }
ZEVA_TEST("k::test_00283") {  }
ZEVA_TEST("k::test_00284") {  }
ZEVA_TEST("k::test_00285") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00286") {  }
ZEVA_TEST("k::test_00287") {  }
ZEVA_TEST("k::test_00288") {  }
ZEVA_TEST("k::test_00289") {  }
ZEVA_TEST("k::test_00290") {  }
ZEVA_TEST("k::test_00291") {  }
ZEVA_TEST("k::test_00292") {  }
ZEVA_TEST("k::test_00293") {  }
ZEVA_TEST("k::test_00294") {  }
// Index 00295, k = 29, is the thirtieth signal. The ends-in-5 pattern is kept only by how the
// bodies are written, not computed from the names. A test added with an index ending in 5 but an
// empty body would break the one-in-ten count without any error.
ZEVA_TEST("k::test_00295") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00296") {  }
ZEVA_TEST("k::test_00297") {  }
ZEVA_TEST("k::test_00298") {  }
ZEVA_TEST("k::test_00299") {  }
ZEVA_TEST("k::test_00300") {  }
ZEVA_TEST("k::test_00301") {  }
ZEVA_TEST("k::test_00302") {  }
ZEVA_TEST("k::test_00303") {  }
ZEVA_TEST("k::test_00304") {  }
ZEVA_TEST("k::test_00305") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00306") {  }
ZEVA_TEST("k::test_00307") {  }
ZEVA_TEST("k::test_00308") {  }
ZEVA_TEST("k::test_00309") {  }
ZEVA_TEST("k::test_00310") {  }
ZEVA_TEST("k::test_00311") {  }
ZEVA_TEST("k::test_00312") {  }
ZEVA_TEST("k::test_00313") {  }
ZEVA_TEST("k::test_00314") {  }
ZEVA_TEST("k::test_00315") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00316") {  }
ZEVA_TEST("k::test_00317") {  }
ZEVA_TEST("k::test_00318") {  }
ZEVA_TEST("k::test_00319") {  }
ZEVA_TEST("k::test_00320") {  }
ZEVA_TEST("k::test_00321") {  }
ZEVA_TEST("k::test_00322") {  }
ZEVA_TEST("k::test_00323") {  }
ZEVA_TEST("k::test_00324") {  }
ZEVA_TEST("k::test_00325") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00326") {  }
ZEVA_TEST("k::test_00327") {  }
ZEVA_TEST("k::test_00328") {  }
ZEVA_TEST("k::test_00329") {  }
ZEVA_TEST("k::test_00330") {  }
ZEVA_TEST("k::test_00331") {  }
ZEVA_TEST("k::test_00332") {  }
ZEVA_TEST("k::test_00333") {  }
ZEVA_TEST("k::test_00334") {  }
ZEVA_TEST("k::test_00335") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00336") {  }
ZEVA_TEST("k::test_00337") {  }
ZEVA_TEST("k::test_00338") {  }
ZEVA_TEST("k::test_00339") {  }
ZEVA_TEST("k::test_00340") {  }
ZEVA_TEST("k::test_00341") {  }
ZEVA_TEST("k::test_00342") {  }
ZEVA_TEST("k::test_00343") {  }
ZEVA_TEST("k::test_00344") {  }
// Index 00345, k = 34. Running total: 35 signalling tests among 346 indices.
ZEVA_TEST("k::test_00345") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00346") {  }
ZEVA_TEST("k::test_00347") {  }
ZEVA_TEST("k::test_00348") {  }
ZEVA_TEST("k::test_00349") {  }
ZEVA_TEST("k::test_00350") {  }
ZEVA_TEST("k::test_00351") {  }
ZEVA_TEST("k::test_00352") {  }
ZEVA_TEST("k::test_00353") {  }
ZEVA_TEST("k::test_00354") {  }
ZEVA_TEST("k::test_00355") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00356") {  }
ZEVA_TEST("k::test_00357") {  }
ZEVA_TEST("k::test_00358") {  }
ZEVA_TEST("k::test_00359") {  }
ZEVA_TEST("k::test_00360") {  }
ZEVA_TEST("k::test_00361") {  }
ZEVA_TEST("k::test_00362") {  }
ZEVA_TEST("k::test_00363") {  }
ZEVA_TEST("k::test_00364") {  }
ZEVA_TEST("k::test_00365") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00366") {  }
ZEVA_TEST("k::test_00367") {  }
ZEVA_TEST("k::test_00368") {  }
ZEVA_TEST("k::test_00369") {  }
ZEVA_TEST("k::test_00370") {  }
ZEVA_TEST("k::test_00371") {  }
ZEVA_TEST("k::test_00372") {  }
ZEVA_TEST("k::test_00373") {  }
ZEVA_TEST("k::test_00374") {  }
ZEVA_TEST("k::test_00375") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00376") {  }
ZEVA_TEST("k::test_00377") {  }
ZEVA_TEST("k::test_00378") {  }
ZEVA_TEST("k::test_00379") {  }
ZEVA_TEST("k::test_00380") {  }
ZEVA_TEST("k::test_00381") {  }
ZEVA_TEST("k::test_00382") {  }
ZEVA_TEST("k::test_00383") {  }
ZEVA_TEST("k::test_00384") {  }
ZEVA_TEST("k::test_00385") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00386") {  }
ZEVA_TEST("k::test_00387") {  }
ZEVA_TEST("k::test_00388") {  }
ZEVA_TEST("k::test_00389") {  }
ZEVA_TEST("k::test_00390") {  }
ZEVA_TEST("k::test_00391") {  }
ZEVA_TEST("k::test_00392") {  }
ZEVA_TEST("k::test_00393") {  }
ZEVA_TEST("k::test_00394") {  }
// Index 00395 is the fortieth signalling test (k = 39), ending the fourth block of a hundred.
ZEVA_TEST("k::test_00395") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00396") {  }
ZEVA_TEST("k::test_00397") {  }
ZEVA_TEST("k::test_00398") {  }
ZEVA_TEST("k::test_00399") {  }
ZEVA_TEST("k::test_00400") {  }
ZEVA_TEST("k::test_00401") {  }
ZEVA_TEST("k::test_00402") {  }
ZEVA_TEST("k::test_00403") {  }
ZEVA_TEST("k::test_00404") {  }
ZEVA_TEST("k::test_00405") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00406") {  }
ZEVA_TEST("k::test_00407") {  }
ZEVA_TEST("k::test_00408") {  }
ZEVA_TEST("k::test_00409") {  }
ZEVA_TEST("k::test_00410") {  }
ZEVA_TEST("k::test_00411") {  }
ZEVA_TEST("k::test_00412") {  }
ZEVA_TEST("k::test_00413") {  }
ZEVA_TEST("k::test_00414") {  }
ZEVA_TEST("k::test_00415") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00416") {  }
ZEVA_TEST("k::test_00417") {  }
ZEVA_TEST("k::test_00418") {  }
ZEVA_TEST("k::test_00419") {  }
ZEVA_TEST("k::test_00420") {  }
ZEVA_TEST("k::test_00421") {  }
ZEVA_TEST("k::test_00422") {  }
ZEVA_TEST("k::test_00423") {  }
ZEVA_TEST("k::test_00424") {  }
ZEVA_TEST("k::test_00425") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00426") {  }
ZEVA_TEST("k::test_00427") {  }
ZEVA_TEST("k::test_00428") {  }
ZEVA_TEST("k::test_00429") {  }
ZEVA_TEST("k::test_00430") {  }
ZEVA_TEST("k::test_00431") {  }
ZEVA_TEST("k::test_00432") {  }
ZEVA_TEST("k::test_00433") {  }
ZEVA_TEST("k::test_00434") {  }
ZEVA_TEST("k::test_00435") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00436") {  }
ZEVA_TEST("k::test_00437") {  }
ZEVA_TEST("k::test_00438") {  }
ZEVA_TEST("k::test_00439") {  }
ZEVA_TEST("k::test_00440") {  }
ZEVA_TEST("k::test_00441") {  }
ZEVA_TEST("k::test_00442") {  }
ZEVA_TEST("k::test_00443") {  }
ZEVA_TEST("k::test_00444") {  }
ZEVA_TEST("k::test_00445") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00446") {  }
ZEVA_TEST("k::test_00447") {  }
ZEVA_TEST("k::test_00448") {  }
ZEVA_TEST("k::test_00449") {  }
// Index 00450 has an empty body. Installing a signal handler with std::signal changes the
// disposition for the whole program, not for one test. A handler set anywhere in the process
// therefore applies equally to every signalling body in this list.
ZEVA_TEST("k::test_00450") {  }
ZEVA_TEST("k::test_00451") {  }
ZEVA_TEST("k::test_00452") {  }
ZEVA_TEST("k::test_00453") {  }
ZEVA_TEST("k::test_00454") {  }
ZEVA_TEST("k::test_00455") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00456") {  }
ZEVA_TEST("k::test_00457") {  }
ZEVA_TEST("k::test_00458") {  }
ZEVA_TEST("k::test_00459") {  }
ZEVA_TEST("k::test_00460") {  }
ZEVA_TEST("k::test_00461") {  }
ZEVA_TEST("k::test_00462") {  }
ZEVA_TEST("k::test_00463") {  }
ZEVA_TEST("k::test_00464") {  }
ZEVA_TEST("k::test_00465") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00466") {  }
ZEVA_TEST("k::test_00467") {  }
ZEVA_TEST("k::test_00468") {  }
ZEVA_TEST("k::test_00469") {  }
ZEVA_TEST("k::test_00470") {  }
ZEVA_TEST("k::test_00471") {  }
ZEVA_TEST("k::test_00472") {  }
ZEVA_TEST("k::test_00473") {  }
ZEVA_TEST("k::test_00474") {  }
ZEVA_TEST("k::test_00475") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00476") {  }
ZEVA_TEST("k::test_00477") {  }
ZEVA_TEST("k::test_00478") {  }
ZEVA_TEST("k::test_00479") {  }
ZEVA_TEST("k::test_00480") {  }
ZEVA_TEST("k::test_00481") {  }
ZEVA_TEST("k::test_00482") {  }
ZEVA_TEST("k::test_00483") {  }
ZEVA_TEST("k::test_00484") {  }
ZEVA_TEST("k::test_00485") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00486") {  }
ZEVA_TEST("k::test_00487") {  }
ZEVA_TEST("k::test_00488") {  }
ZEVA_TEST("k::test_00489") {  }
ZEVA_TEST("k::test_00490") {  }
ZEVA_TEST("k::test_00491") {  }
ZEVA_TEST("k::test_00492") {  }
ZEVA_TEST("k::test_00493") {  }
ZEVA_TEST("k::test_00494") {  }
// Index 00495 is the fiftieth signalling test (k = 49) and the midpoint of the list. Exactly 50 of
// the first 500 tests signal and 450 are empty.
ZEVA_TEST("k::test_00495") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00496") {  }
ZEVA_TEST("k::test_00497") {  }
ZEVA_TEST("k::test_00498") {  }
ZEVA_TEST("k::test_00499") {  }
// Index 00500 begins the second half. The pattern restarts unchanged, with the next signal five
// indices ahead at 00505.
ZEVA_TEST("k::test_00500") {  }
ZEVA_TEST("k::test_00501") {  }
ZEVA_TEST("k::test_00502") {  }
ZEVA_TEST("k::test_00503") {  }
ZEVA_TEST("k::test_00504") {  }
ZEVA_TEST("k::test_00505") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00506") {  }
ZEVA_TEST("k::test_00507") {  }
ZEVA_TEST("k::test_00508") {  }
ZEVA_TEST("k::test_00509") {  }
ZEVA_TEST("k::test_00510") {  }
ZEVA_TEST("k::test_00511") {  }
ZEVA_TEST("k::test_00512") {  }
ZEVA_TEST("k::test_00513") {  }
ZEVA_TEST("k::test_00514") {  }
ZEVA_TEST("k::test_00515") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00516") {  }
ZEVA_TEST("k::test_00517") {  }
ZEVA_TEST("k::test_00518") {  }
ZEVA_TEST("k::test_00519") {  }
ZEVA_TEST("k::test_00520") {  }
ZEVA_TEST("k::test_00521") {  }
ZEVA_TEST("k::test_00522") {  }
ZEVA_TEST("k::test_00523") {  }
ZEVA_TEST("k::test_00524") {  }
ZEVA_TEST("k::test_00525") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00526") {  }
ZEVA_TEST("k::test_00527") {  }
ZEVA_TEST("k::test_00528") {  }
ZEVA_TEST("k::test_00529") {  }
ZEVA_TEST("k::test_00530") {  }
ZEVA_TEST("k::test_00531") {  }
ZEVA_TEST("k::test_00532") {  }
ZEVA_TEST("k::test_00533") {  }
ZEVA_TEST("k::test_00534") {  }
ZEVA_TEST("k::test_00535") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00536") {  }
ZEVA_TEST("k::test_00537") {  }
ZEVA_TEST("k::test_00538") {  }
ZEVA_TEST("k::test_00539") {  }
ZEVA_TEST("k::test_00540") {  }
ZEVA_TEST("k::test_00541") {  }
ZEVA_TEST("k::test_00542") {  }
ZEVA_TEST("k::test_00543") {  }
ZEVA_TEST("k::test_00544") {  }
// Index 00545, k = 54. Running total: 55 signalling tests among 546 indices.
ZEVA_TEST("k::test_00545") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00546") {  }
ZEVA_TEST("k::test_00547") {  }
ZEVA_TEST("k::test_00548") {  }
ZEVA_TEST("k::test_00549") {  }
ZEVA_TEST("k::test_00550") {  }
ZEVA_TEST("k::test_00551") {  }
ZEVA_TEST("k::test_00552") {  }
ZEVA_TEST("k::test_00553") {  }
ZEVA_TEST("k::test_00554") {  }
ZEVA_TEST("k::test_00555") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00556") {  }
ZEVA_TEST("k::test_00557") {  }
ZEVA_TEST("k::test_00558") {  }
ZEVA_TEST("k::test_00559") {  }
ZEVA_TEST("k::test_00560") {  }
ZEVA_TEST("k::test_00561") {  }
ZEVA_TEST("k::test_00562") {  }
ZEVA_TEST("k::test_00563") {  }
ZEVA_TEST("k::test_00564") {  }
ZEVA_TEST("k::test_00565") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00566") {  }
ZEVA_TEST("k::test_00567") {  }
ZEVA_TEST("k::test_00568") {  }
ZEVA_TEST("k::test_00569") {  }
ZEVA_TEST("k::test_00570") {  }
ZEVA_TEST("k::test_00571") {  }
ZEVA_TEST("k::test_00572") {  }
ZEVA_TEST("k::test_00573") {  }
ZEVA_TEST("k::test_00574") {  }
ZEVA_TEST("k::test_00575") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00576") {  }
ZEVA_TEST("k::test_00577") {  }
ZEVA_TEST("k::test_00578") {  }
ZEVA_TEST("k::test_00579") {  }
ZEVA_TEST("k::test_00580") {  }
ZEVA_TEST("k::test_00581") {  }
ZEVA_TEST("k::test_00582") {  }
ZEVA_TEST("k::test_00583") {  }
ZEVA_TEST("k::test_00584") {  }
ZEVA_TEST("k::test_00585") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00586") {  }
ZEVA_TEST("k::test_00587") {  }
ZEVA_TEST("k::test_00588") {  }
ZEVA_TEST("k::test_00589") {  }
ZEVA_TEST("k::test_00590") {  }
ZEVA_TEST("k::test_00591") {  }
ZEVA_TEST("k::test_00592") {  }
ZEVA_TEST("k::test_00593") {  }
ZEVA_TEST("k::test_00594") {  }
// Index 00595 is the sixtieth signalling test (k = 59).
ZEVA_TEST("k::test_00595") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00596") {  }
ZEVA_TEST("k::test_00597") {  }
ZEVA_TEST("k::test_00598") {  }
ZEVA_TEST("k::test_00599") {  }
ZEVA_TEST("k::test_00600") {  }
ZEVA_TEST("k::test_00601") {  }
ZEVA_TEST("k::test_00602") {  }
ZEVA_TEST("k::test_00603") {  }
ZEVA_TEST("k::test_00604") {  }
ZEVA_TEST("k::test_00605") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00606") {  }
ZEVA_TEST("k::test_00607") {  }
ZEVA_TEST("k::test_00608") {  }
ZEVA_TEST("k::test_00609") {  }
ZEVA_TEST("k::test_00610") {  }
ZEVA_TEST("k::test_00611") {  }
ZEVA_TEST("k::test_00612") {  }
ZEVA_TEST("k::test_00613") {  }
ZEVA_TEST("k::test_00614") {  }
ZEVA_TEST("k::test_00615") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00616") {  }
ZEVA_TEST("k::test_00617") {  }
ZEVA_TEST("k::test_00618") {  }
ZEVA_TEST("k::test_00619") {  }
ZEVA_TEST("k::test_00620") {  }
ZEVA_TEST("k::test_00621") {  }
ZEVA_TEST("k::test_00622") {  }
ZEVA_TEST("k::test_00623") {  }
ZEVA_TEST("k::test_00624") {  }
ZEVA_TEST("k::test_00625") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00626") {  }
ZEVA_TEST("k::test_00627") {  }
ZEVA_TEST("k::test_00628") {  }
ZEVA_TEST("k::test_00629") {  }
ZEVA_TEST("k::test_00630") {  }
ZEVA_TEST("k::test_00631") {  }
ZEVA_TEST("k::test_00632") {  }
ZEVA_TEST("k::test_00633") {  }
ZEVA_TEST("k::test_00634") {  }
ZEVA_TEST("k::test_00635") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00636") {  }
ZEVA_TEST("k::test_00637") {  }
ZEVA_TEST("k::test_00638") {  }
ZEVA_TEST("k::test_00639") {  }
ZEVA_TEST("k::test_00640") {  }
ZEVA_TEST("k::test_00641") {  }
ZEVA_TEST("k::test_00642") {  }
ZEVA_TEST("k::test_00643") {  }
ZEVA_TEST("k::test_00644") {  }
// Index 00645, k = 64. std::raise returns zero on success and nonzero on failure. The result is
// not used here, so a body whose raise returns for any reason finishes the same way an empty body
// does.
ZEVA_TEST("k::test_00645") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00646") {  }
ZEVA_TEST("k::test_00647") {  }
ZEVA_TEST("k::test_00648") {  }
ZEVA_TEST("k::test_00649") {  }
ZEVA_TEST("k::test_00650") {  }
ZEVA_TEST("k::test_00651") {  }
ZEVA_TEST("k::test_00652") {  }
ZEVA_TEST("k::test_00653") {  }
ZEVA_TEST("k::test_00654") {  }
ZEVA_TEST("k::test_00655") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00656") {  }
ZEVA_TEST("k::test_00657") {  }
ZEVA_TEST("k::test_00658") {  }
ZEVA_TEST("k::test_00659") {  }
ZEVA_TEST("k::test_00660") {  }
ZEVA_TEST("k::test_00661") {  }
ZEVA_TEST("k::test_00662") {  }
ZEVA_TEST("k::test_00663") {  }
ZEVA_TEST("k::test_00664") {  }
ZEVA_TEST("k::test_00665") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00666") {  }
ZEVA_TEST("k::test_00667") {  }
ZEVA_TEST("k::test_00668") {  }
ZEVA_TEST("k::test_00669") {  }
ZEVA_TEST("k::test_00670") {  }
ZEVA_TEST("k::test_00671") {  }
ZEVA_TEST("k::test_00672") {  }
ZEVA_TEST("k::test_00673") {  }
ZEVA_TEST("k::test_00674") {  }
ZEVA_TEST("k::test_00675") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00676") {  }
ZEVA_TEST("k::test_00677") {  }
ZEVA_TEST("k::test_00678") {  }
ZEVA_TEST("k::test_00679") {  }
ZEVA_TEST("k::test_00680") {  }
ZEVA_TEST("k::test_00681") {  }
ZEVA_TEST("k::test_00682") {  }
ZEVA_TEST("k::test_00683") {  }
ZEVA_TEST("k::test_00684") {  }
ZEVA_TEST("k::test_00685") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00686") {  }
ZEVA_TEST("k::test_00687") {  }
ZEVA_TEST("k::test_00688") {  }
ZEVA_TEST("k::test_00689") {  }
ZEVA_TEST("k::test_00690") {  }
ZEVA_TEST("k::test_00691") {  }
ZEVA_TEST("k::test_00692") {  }
ZEVA_TEST("k::test_00693") {  }
ZEVA_TEST("k::test_00694") {  }
// Index 00695 is the seventieth signalling test (k = 69), closing the seventh block of a hundred.
ZEVA_TEST("k::test_00695") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00696") {  }
ZEVA_TEST("k::test_00697") {  }
ZEVA_TEST("k::test_00698") {  }
ZEVA_TEST("k::test_00699") {  }
ZEVA_TEST("k::test_00700") {  }
ZEVA_TEST("k::test_00701") {  }
ZEVA_TEST("k::test_00702") {  }
ZEVA_TEST("k::test_00703") {  }
ZEVA_TEST("k::test_00704") {  }
ZEVA_TEST("k::test_00705") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00706") {  }
ZEVA_TEST("k::test_00707") {  }
ZEVA_TEST("k::test_00708") {  }
ZEVA_TEST("k::test_00709") {  }
ZEVA_TEST("k::test_00710") {  }
ZEVA_TEST("k::test_00711") {  }
ZEVA_TEST("k::test_00712") {  }
ZEVA_TEST("k::test_00713") {  }
ZEVA_TEST("k::test_00714") {  }
ZEVA_TEST("k::test_00715") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00716") {  }
ZEVA_TEST("k::test_00717") {  }
ZEVA_TEST("k::test_00718") {  }
ZEVA_TEST("k::test_00719") {  }
ZEVA_TEST("k::test_00720") {  }
ZEVA_TEST("k::test_00721") {  }
ZEVA_TEST("k::test_00722") {  }
ZEVA_TEST("k::test_00723") {  }
ZEVA_TEST("k::test_00724") {  }
ZEVA_TEST("k::test_00725") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00726") {  }
ZEVA_TEST("k::test_00727") {  }
ZEVA_TEST("k::test_00728") {  }
ZEVA_TEST("k::test_00729") {  }
ZEVA_TEST("k::test_00730") {  }
ZEVA_TEST("k::test_00731") {  }
ZEVA_TEST("k::test_00732") {  }
ZEVA_TEST("k::test_00733") {  }
ZEVA_TEST("k::test_00734") {  }
ZEVA_TEST("k::test_00735") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00736") {  }
ZEVA_TEST("k::test_00737") {  }
ZEVA_TEST("k::test_00738") {  }
ZEVA_TEST("k::test_00739") {  }
ZEVA_TEST("k::test_00740") {  }
ZEVA_TEST("k::test_00741") {  }
ZEVA_TEST("k::test_00742") {  }
ZEVA_TEST("k::test_00743") {  }
ZEVA_TEST("k::test_00744") {  }
ZEVA_TEST("k::test_00745") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00746") {  }
ZEVA_TEST("k::test_00747") {  }
ZEVA_TEST("k::test_00748") {  }
ZEVA_TEST("k::test_00749") {  }
// Index 00750 has an empty body. The seventy-five signalling tests before it are 00005 through
// 00745, since (745 - 5) / 10 + 1 = 75.
ZEVA_TEST("k::test_00750") {  }
ZEVA_TEST("k::test_00751") {  }
ZEVA_TEST("k::test_00752") {  }
ZEVA_TEST("k::test_00753") {  }
ZEVA_TEST("k::test_00754") {  }
ZEVA_TEST("k::test_00755") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00756") {  }
ZEVA_TEST("k::test_00757") {  }
ZEVA_TEST("k::test_00758") {  }
ZEVA_TEST("k::test_00759") {  }
ZEVA_TEST("k::test_00760") {  }
ZEVA_TEST("k::test_00761") {  }
ZEVA_TEST("k::test_00762") {  }
ZEVA_TEST("k::test_00763") {  }
ZEVA_TEST("k::test_00764") {  }
ZEVA_TEST("k::test_00765") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00766") {  }
ZEVA_TEST("k::test_00767") {  }
ZEVA_TEST("k::test_00768") {  }
ZEVA_TEST("k::test_00769") {  }
ZEVA_TEST("k::test_00770") {  }
ZEVA_TEST("k::test_00771") {  }
ZEVA_TEST("k::test_00772") {  }
ZEVA_TEST("k::test_00773") {  }
ZEVA_TEST("k::test_00774") {  }
ZEVA_TEST("k::test_00775") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00776") {  }
ZEVA_TEST("k::test_00777") {  }
ZEVA_TEST("k::test_00778") {  }
ZEVA_TEST("k::test_00779") {  }
ZEVA_TEST("k::test_00780") {  }
ZEVA_TEST("k::test_00781") {  }
ZEVA_TEST("k::test_00782") {  }
ZEVA_TEST("k::test_00783") {  }
ZEVA_TEST("k::test_00784") {  }
ZEVA_TEST("k::test_00785") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00786") {  }
ZEVA_TEST("k::test_00787") {  }
ZEVA_TEST("k::test_00788") {  }
ZEVA_TEST("k::test_00789") {  }
ZEVA_TEST("k::test_00790") {  }
ZEVA_TEST("k::test_00791") {  }
ZEVA_TEST("k::test_00792") {  }
ZEVA_TEST("k::test_00793") {  }
ZEVA_TEST("k::test_00794") {  }
// Index 00795 is the eightieth signalling test (k = 79). Eight hundred tests have appeared by this
// block's end, 80 signalling and 720 empty.
ZEVA_TEST("k::test_00795") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00796") {  }
ZEVA_TEST("k::test_00797") {  }
ZEVA_TEST("k::test_00798") {  }
ZEVA_TEST("k::test_00799") {  }
ZEVA_TEST("k::test_00800") {  }
ZEVA_TEST("k::test_00801") {  }
ZEVA_TEST("k::test_00802") {  }
ZEVA_TEST("k::test_00803") {  }
ZEVA_TEST("k::test_00804") {  }
ZEVA_TEST("k::test_00805") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00806") {  }
ZEVA_TEST("k::test_00807") {  }
ZEVA_TEST("k::test_00808") {  }
ZEVA_TEST("k::test_00809") {  }
ZEVA_TEST("k::test_00810") {  }
ZEVA_TEST("k::test_00811") {  }
ZEVA_TEST("k::test_00812") {  }
ZEVA_TEST("k::test_00813") {  }
ZEVA_TEST("k::test_00814") {  }
ZEVA_TEST("k::test_00815") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00816") {  }
ZEVA_TEST("k::test_00817") {  }
ZEVA_TEST("k::test_00818") {  }
ZEVA_TEST("k::test_00819") {  }
ZEVA_TEST("k::test_00820") {  }
ZEVA_TEST("k::test_00821") {  }
ZEVA_TEST("k::test_00822") {  }
ZEVA_TEST("k::test_00823") {  }
ZEVA_TEST("k::test_00824") {  }
ZEVA_TEST("k::test_00825") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00826") {  }
ZEVA_TEST("k::test_00827") {  }
ZEVA_TEST("k::test_00828") {  }
ZEVA_TEST("k::test_00829") {  }
ZEVA_TEST("k::test_00830") {  }
ZEVA_TEST("k::test_00831") {  }
ZEVA_TEST("k::test_00832") {  }
ZEVA_TEST("k::test_00833") {  }
ZEVA_TEST("k::test_00834") {  }
ZEVA_TEST("k::test_00835") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00836") {  }
ZEVA_TEST("k::test_00837") {  }
ZEVA_TEST("k::test_00838") {  }
ZEVA_TEST("k::test_00839") {  }
ZEVA_TEST("k::test_00840") {  }
ZEVA_TEST("k::test_00841") {  }
ZEVA_TEST("k::test_00842") {  }
ZEVA_TEST("k::test_00843") {  }
ZEVA_TEST("k::test_00844") {  }
// Index 00845, k = 84. Running total: 85 signalling tests among 846 indices.
ZEVA_TEST("k::test_00845") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00846") {  }
ZEVA_TEST("k::test_00847") {  }
ZEVA_TEST("k::test_00848") {  }
ZEVA_TEST("k::test_00849") {  }
ZEVA_TEST("k::test_00850") {  }
ZEVA_TEST("k::test_00851") {  }
ZEVA_TEST("k::test_00852") {  }
ZEVA_TEST("k::test_00853") {  }
ZEVA_TEST("k::test_00854") {  }
ZEVA_TEST("k::test_00855") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00856") {  }
ZEVA_TEST("k::test_00857") {  }
ZEVA_TEST("k::test_00858") {  }
ZEVA_TEST("k::test_00859") {  }
ZEVA_TEST("k::test_00860") {  }
ZEVA_TEST("k::test_00861") {  }
ZEVA_TEST("k::test_00862") {  }
ZEVA_TEST("k::test_00863") {  }
ZEVA_TEST("k::test_00864") {  }
ZEVA_TEST("k::test_00865") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00866") {  }
ZEVA_TEST("k::test_00867") {  }
ZEVA_TEST("k::test_00868") {  }
ZEVA_TEST("k::test_00869") {  }
ZEVA_TEST("k::test_00870") {  }
ZEVA_TEST("k::test_00871") {  }
ZEVA_TEST("k::test_00872") {  }
ZEVA_TEST("k::test_00873") {  }
ZEVA_TEST("k::test_00874") {  }
ZEVA_TEST("k::test_00875") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00876") {  }
ZEVA_TEST("k::test_00877") {  }
ZEVA_TEST("k::test_00878") {  }
ZEVA_TEST("k::test_00879") {  }
ZEVA_TEST("k::test_00880") {  }
ZEVA_TEST("k::test_00881") {  }
ZEVA_TEST("k::test_00882") {  }
ZEVA_TEST("k::test_00883") {  }
ZEVA_TEST("k::test_00884") {  }
ZEVA_TEST("k::test_00885") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00886") {  }
ZEVA_TEST("k::test_00887") {  }
ZEVA_TEST("k::test_00888") {  }
ZEVA_TEST("k::test_00889") {  }
ZEVA_TEST("k::test_00890") {  }
ZEVA_TEST("k::test_00891") {  }
ZEVA_TEST("k::test_00892") {  }
ZEVA_TEST("k::test_00893") {  }
ZEVA_TEST("k::test_00894") {  }
// Index 00895 is the ninetieth signalling test (k = 89).
ZEVA_TEST("k::test_00895") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00896") {  }
ZEVA_TEST("k::test_00897") {  }
ZEVA_TEST("k::test_00898") {  }
ZEVA_TEST("k::test_00899") {  }
ZEVA_TEST("k::test_00900") {  }
ZEVA_TEST("k::test_00901") {  }
ZEVA_TEST("k::test_00902") {  }
ZEVA_TEST("k::test_00903") {  }
ZEVA_TEST("k::test_00904") {  }
ZEVA_TEST("k::test_00905") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00906") {  }
ZEVA_TEST("k::test_00907") {  }
ZEVA_TEST("k::test_00908") {  }
ZEVA_TEST("k::test_00909") {  }
ZEVA_TEST("k::test_00910") {  }
ZEVA_TEST("k::test_00911") {  }
ZEVA_TEST("k::test_00912") {  }
ZEVA_TEST("k::test_00913") {  }
ZEVA_TEST("k::test_00914") {  }
ZEVA_TEST("k::test_00915") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00916") {  }
ZEVA_TEST("k::test_00917") {  }
ZEVA_TEST("k::test_00918") {  }
ZEVA_TEST("k::test_00919") {  }
ZEVA_TEST("k::test_00920") {  }
ZEVA_TEST("k::test_00921") {  }
ZEVA_TEST("k::test_00922") {  }
ZEVA_TEST("k::test_00923") {  }
ZEVA_TEST("k::test_00924") {  }
ZEVA_TEST("k::test_00925") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00926") {  }
ZEVA_TEST("k::test_00927") {  }
ZEVA_TEST("k::test_00928") {  }
ZEVA_TEST("k::test_00929") {  }
ZEVA_TEST("k::test_00930") {  }
ZEVA_TEST("k::test_00931") {  }
ZEVA_TEST("k::test_00932") {  }
ZEVA_TEST("k::test_00933") {  }
ZEVA_TEST("k::test_00934") {  }
ZEVA_TEST("k::test_00935") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00936") {  }
ZEVA_TEST("k::test_00937") {  }
ZEVA_TEST("k::test_00938") {  }
ZEVA_TEST("k::test_00939") {  }
ZEVA_TEST("k::test_00940") {  }
ZEVA_TEST("k::test_00941") {  }
ZEVA_TEST("k::test_00942") {  }
ZEVA_TEST("k::test_00943") {  }
ZEVA_TEST("k::test_00944") {  }
// Index 00945, k = 94. Five signalling tests remain after this one: 00955, 00965, 00975, 00985 and
// 00995.
ZEVA_TEST("k::test_00945") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00946") {  }
ZEVA_TEST("k::test_00947") {  }
ZEVA_TEST("k::test_00948") {  }
ZEVA_TEST("k::test_00949") {  }
ZEVA_TEST("k::test_00950") {  }
ZEVA_TEST("k::test_00951") {  }
ZEVA_TEST("k::test_00952") {  }
ZEVA_TEST("k::test_00953") {  }
ZEVA_TEST("k::test_00954") {  }
ZEVA_TEST("k::test_00955") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00956") {  }
ZEVA_TEST("k::test_00957") {  }
ZEVA_TEST("k::test_00958") {  }
ZEVA_TEST("k::test_00959") {  }
ZEVA_TEST("k::test_00960") {  }
ZEVA_TEST("k::test_00961") {  }
ZEVA_TEST("k::test_00962") {  }
ZEVA_TEST("k::test_00963") {  }
ZEVA_TEST("k::test_00964") {  }
ZEVA_TEST("k::test_00965") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00966") {  }
ZEVA_TEST("k::test_00967") {  }
ZEVA_TEST("k::test_00968") {  }
ZEVA_TEST("k::test_00969") {  }
ZEVA_TEST("k::test_00970") {  }
ZEVA_TEST("k::test_00971") {  }
ZEVA_TEST("k::test_00972") {  }
ZEVA_TEST("k::test_00973") {  }
ZEVA_TEST("k::test_00974") {  }
ZEVA_TEST("k::test_00975") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00976") {  }
ZEVA_TEST("k::test_00977") {  }
ZEVA_TEST("k::test_00978") {  }
ZEVA_TEST("k::test_00979") {  }
ZEVA_TEST("k::test_00980") {  }
ZEVA_TEST("k::test_00981") {  }
ZEVA_TEST("k::test_00982") {  }
ZEVA_TEST("k::test_00983") {  }
ZEVA_TEST("k::test_00984") {  }
ZEVA_TEST("k::test_00985") { std::raise(SIGSEGV); }
ZEVA_TEST("k::test_00986") {  }
ZEVA_TEST("k::test_00987") {  }
ZEVA_TEST("k::test_00988") {  }
ZEVA_TEST("k::test_00989") {  }
ZEVA_TEST("k::test_00990") {  }
ZEVA_TEST("k::test_00991") {  }
ZEVA_TEST("k::test_00992") {  }
ZEVA_TEST("k::test_00993") {  }
ZEVA_TEST("k::test_00994") {  }
// Last signalling test: 995 = 10 * 99 + 5, so k = 99 and this is the hundredth. The full count
// follows as (995 - 5) / 10 + 1 = 100.
ZEVA_TEST("k::test_00995") { std::raise(SIGSEGV); }
// After the last signal come four empty tests, 00996 through 00999. A process that survives test
// 00995 has only these left to run.
ZEVA_TEST("k::test_00996") {  }
ZEVA_TEST("k::test_00997") {  }
ZEVA_TEST("k::test_00998") {  }
// Index 00999 is the last. The thousand names 00000 through 00999 use only the lower three of the
// five padded digits. Indices up to 99999 would still keep string order equal to numeric order;
// beyond that, a sixth digit would break the fixed 13-character width.
ZEVA_TEST("k::test_00999") {  }
