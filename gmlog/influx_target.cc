/*
 * Builds a delivery target from a write URL and credentials, posts batches of line protocol to an
 * InfluxDB server and asks it how far a run has got there. make_influx_target() takes the URL
 * apart and returns a reason instead of a target when a part does not fit. send() and
 * held_of_run() each build the URL for the API in place_, go through request() for the exchange
 * and let judged() decide whether a failure can pass. Requests share one curl handle, which is
 * reset at the start of each, so two of them must not overlap.
 */
#include "gmlog/influx_target.h"

#include <curl/curl.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "gmlog/log_formats.h"

namespace gm::gmlog {

struct InfluxTarget::Reply {
  CURLcode code = CURLE_OK;
  std::string curl_error;  // libcurl's own words, when code is not CURLE_OK
  // Stays 0 when no HTTP answer came, so judged() looks at code before it looks at this.
  long status = 0;
  std::string body;
};

namespace {

const char kUrlForms[] =
    "http://HOST:PORT/write?db=DB or http://HOST:PORT/api/v2/write?org=ORG&bucket=BUCKET";

// `text` with %XX made the byte, and + a blank, as in a query.
std::string url_decoded(const std::string& text) {
  int length = 0;
  // The length comes from curl, so that a decoded %00 does not cut the value short. When curl
  // cannot decode the text, it is kept as it was given.
  char* decoded = curl_easy_unescape(nullptr, text.c_str(), static_cast<int>(text.size()), &length);
  std::string out = decoded ? std::string(decoded, static_cast<std::size_t>(length)) : text;
  curl_free(decoded);
  return out;
}

std::string url_encoded(const std::string& text) {
  char* encoded = curl_easy_escape(nullptr, text.c_str(), static_cast<int>(text.size()));
  std::string out = encoded ? encoded : "";
  curl_free(encoded);
  return out;
}

// An absent part gives "", the same as an empty one. With no flags set, curl returns the part
// still percent-encoded, and gives a port only when the URL itself names one.
std::string part_of(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK) return "";
  std::string out = text;
  curl_free(text);
  return out;
}

// The query's parameters, or the word that is not one.
bool parse_query(const std::string& query, std::map<std::string, std::string>* out,
                 std::string* bad) {
  // Words are split before they are decoded, so a %26 inside a value does not end it. For
  // "db=lab&rp=week" the first & is at 6, which gives "db=lab", and the next word starts at 7. The
  // value begins after the first '=', so later ones belong to it. A word without '=', one without
  // a name and a repeated name all fail; an empty query passes with no parameters.
  std::size_t at = 0;
  while (at <= query.size() && !query.empty()) {
    std::size_t end = query.find('&', at);
    std::string word = query.substr(at, end == std::string::npos ? end : end - at);
    std::size_t equals = word.find('=');
    if (equals == std::string::npos || equals == 0 ||
        !out->emplace(word.substr(0, equals), url_decoded(word.substr(equals + 1))).second) {
      *bad = word;
      return false;
    }
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return true;
}

// libcurl may call this several times for one body, so each piece is appended. Returning anything
// but the full byte count would make libcurl abort the transfer.
size_t append_body(char* data, size_t size, size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

// A failure that can pass: the server or the way there away for now.
bool transient(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_SSL_CONNECT_ERROR:
      return true;
    // Whatever is not listed counts as lasting, such as a certificate that fails verification:
    // sending the same batch again would meet the same refusal.
    default:
      return false;
  }
}

// The server's own words: 1.x answers {"error": "..."}, 2.x {"message": "..."}.
std::string server_reason(const std::string& body) {
  // Parsing without exceptions: a body that is not JSON gives a value that is no object, and falls
  // through to the plain text below.
  Record answer = Record::parse(body, nullptr, false);
  if (answer.is_object()) {
    for (const char* key : {"error", "message"}) {
      if (answer.contains(key) && answer[key].is_string()) return answer[key].get<std::string>();
    }
  }
  // A body of another kind, such as an HTML page, is cut to 200 bytes to keep the reason short,
  // and loses its line ends.
  std::string text = body.substr(0, 200);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// The line protocol of `records`, without the lines ahead of a start
// record that only `influx -import` reads.
std::string line_protocol(std::span<const Record> records, const Record& start) {
  std::string body;
  for (const Record& record : records) {
    std::string text = format_record(record, LogFormat::kInflux, start);
    if (text.starts_with(kInfluxImportHeader)) text.erase(0, kInfluxImportHeader.size());
    body += text;
  }
  return body;
}

// InfluxQL's text for a string: in single quotes, \ and ' escaped.
std::string influxql_string(const std::string& text) {
  // For example, it's becomes 'it\'s'. Without the escape, a quote in the run id would end the
  // string early and change the query.
  std::string out = "'";
  for (char c : text) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

// Flux's text for a string: in double quotes, \ and " escaped.
std::string flux_string(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The first "_value" of an annotated CSV answer (Flux); nullopt without one.
std::optional<std::string> first_flux_value(const std::string& csv) {
  std::optional<std::size_t> column;
  std::size_t at = 0;
  while (at < csv.size()) {
    std::size_t end = csv.find('\n', at);
    std::string line = csv.substr(at, end == std::string::npos ? end : end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    at = end == std::string::npos ? csv.size() : end + 1;
    // Annotation lines start with '#', and blank lines separate tables; neither holds a header or
    // values.
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cells;
    for (std::size_t from = 0;;) {
      std::size_t comma = line.find(',', from);
      cells.push_back(line.substr(from, comma == std::string::npos ? comma : comma - from));
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
    // Until the column is known, each line is taken for a header. With ",result,table,_value" the
    // column is 3, and the next line ",_result,0,42" returns "42". A row too short to reach the
    // column is passed over.
    if (!column) {
      for (std::size_t i = 0; i < cells.size(); ++i) {
        if (cells[i] == "_value") column = i;
      }
    } else if (*column < cells.size()) {
      return cells[*column];
    }
  }
  return std::nullopt;
}

// The highest seq may come back as an integer or as a float, so 42 and 42.0 both give 42. Negative
// numbers and values that are no number, including text that did not parse, give nullopt.
std::optional<std::uint64_t> seq_of(const Record& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  if (value.is_number_float() && value.get<double>() >= 0)
    return static_cast<std::uint64_t>(value.get<double>());
  return std::nullopt;
}

}  // namespace

InfluxAccess influx_access_from(const std::function<const char*(const char*)>& lookup,
                                const std::string& ca_file) {
  // A variable that is not set reads as "", because a std::string must not be built from a null
  // pointer.
  auto text = [&](const char* name) {
    const char* value = lookup(name);
    return std::string(value ? value : "");
  };
  InfluxAccess access;
  access.username = text("INFLUX_USERNAME");
  access.password = text("INFLUX_PASSWORD");
  access.token = text("INFLUX_TOKEN");
  access.ca_file = ca_file.empty() ? text("SSL_CERT_FILE") : ca_file;
  return access;
}

InfluxTargetOrError make_influx_target(const std::string& text, InfluxAccess access) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
  auto refused = [&](const std::string& why) { return InfluxTargetOrError{nullptr, why}; };
  // No default scheme is allowed for, so a text without one is refused here.
  if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
    return refused("\"" + text + "\" is not a URL: give " + kUrlForms);
  std::string scheme = part_of(url.get(), CURLUPART_SCHEME);
  if (scheme != "http" && scheme != "https")
    return refused("\"" + scheme + ":\" is not http: or https: in \"" + text + "\"");
  if (!part_of(url.get(), CURLUPART_USER).empty() ||
      !part_of(url.get(), CURLUPART_PASSWORD).empty())
    return refused(
        "a user or password in the URL is refused: give them in INFLUX_USERNAME and "
        "INFLUX_PASSWORD, or the token in INFLUX_TOKEN");
  InfluxTarget::Place place;
  std::string host = part_of(url.get(), CURLUPART_HOST);
  // Empty unless the URL names a port; then host_port is the host alone and curl uses the scheme's
  // default.
  std::string port = part_of(url.get(), CURLUPART_PORT);
  place.host_port = port.empty() ? host : host + ":" + port;
  place.base = scheme + "://" + place.host_port;
  std::string path = part_of(url.get(), CURLUPART_PATH);
  std::map<std::string, std::string> query;
  std::string bad;
  if (!parse_query(part_of(url.get(), CURLUPART_QUERY), &query, &bad))
    return refused("\"" + bad + "\" is not a parameter of a write URL (" + kUrlForms + ")");
  // Looked for ahead of the general check below, so that the user learns where credentials belong
  // and not merely that the parameter is unknown.
  for (const char* secret : {"u", "p", "token"}) {
    if (query.contains(secret))
      return refused(std::string("\"") + secret +
                     "=\" in the URL is refused: give the credentials in INFLUX_USERNAME and "
                     "INFLUX_PASSWORD, or the token in INFLUX_TOKEN");
  }
  query.erase("precision");  // gmlog writes nanoseconds, whatever the URL says
  std::vector<std::string> allowed;
  if (path == "/write") {
    place.api = InfluxTarget::Api::kV1;
    // The lookup adds an empty entry when db is absent, so a missing and an empty name are refused
    // alike. The added key does no harm in the last check, since it is among the allowed ones.
    place.database = query["db"];
    place.retention_policy = query.contains("rp") ? query["rp"] : "";
    allowed = {"db", "rp"};
    if (place.database.empty()) return refused("\"" + text + "\" names no database (db=DB)");
  } else if (path == "/api/v2/write") {
    place.api = InfluxTarget::Api::kV2;
    place.org = query["org"];
    place.bucket = query["bucket"];
    allowed = {"org", "bucket"};
    if (place.org.empty() || place.bucket.empty())
      return refused("\"" + text + "\" names no org and bucket (org=ORG&bucket=BUCKET)");
    // Only the 2.x form insists on a credential; a 1.x server may run without authentication, so
    // an empty username is let through.
    if (access.token.empty())
      return refused("INFLUX_TOKEN is not set: an InfluxDB 2.x write needs its token there");
  } else {
    return refused("\"" + path + "\" is not /write or /api/v2/write (" + kUrlForms + ")");
  }
  // By now precision is gone and the API is known, so a parameter of the other API is refused too:
  // org= on /write, for example.
  for (const auto& [key, value] : query) {
    if (std::find(allowed.begin(), allowed.end(), key) == allowed.end())
      return refused("\"" + key + "=\" is not a parameter of a write URL (" + kUrlForms + ")");
  }
  return {std::make_unique<InfluxTarget>(std::move(place), std::move(access)), ""};
}

// curl_easy_init() can return null. The constructor does not report it; request() does, as a
// failed reply.
InfluxTarget::InfluxTarget(Place place, InfluxAccess access)
    : place_(std::move(place)), access_(std::move(access)), curl_(curl_easy_init()) {}

InfluxTarget::~InfluxTarget() { curl_easy_cleanup(static_cast<CURL*>(curl_)); }

std::string InfluxTarget::display_name() const {
  if (place_.api == Api::kV2) return place_.host_port + "/" + place_.org + "/" + place_.bucket;
  return place_.host_port + "/" + place_.database;
}

std::string InfluxTarget::without_secrets(std::string text) const {
  for (const std::string* secret : {&access_.password, &access_.token}) {
    // An empty secret is found at every position, so searching for one would never end.
    if (secret->empty()) continue;
    for (std::size_t at = 0; (at = text.find(*secret, at)) != std::string::npos;)
      text.replace(at, secret->size(), "(hidden)");
  }
  return text;
}

InfluxTarget::Reply InfluxTarget::request(const std::string& url, const std::string& body,
                                          const std::string& content_type) {
  Reply reply;
  CURL* curl = static_cast<CURL*>(curl_);
  if (!curl) return {CURLE_FAILED_INIT, "libcurl could not start", 0, ""};
  // Clears the options of the last request, and with them its pointers to strings that are gone by
  // now, but keeps the open connection for reuse.
  curl_easy_reset(curl);
  char error[CURL_ERROR_SIZE] = "";
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, ("Content-Type: " + content_type).c_str());
  // The body goes at once, not after a wait for "100 Continue".
  headers = curl_slist_append(headers, "Expect:");
  if (place_.api == Api::kV2) {
    headers = curl_slist_append(headers, ("Authorization: Token " + access_.token).c_str());
    headers = curl_slist_append(headers, "Accept: application/csv");
  } else if (!access_.username.empty()) {
    // Without a username no credentials are sent at all, even if a password is set.
    curl_easy_setopt(curl, CURLOPT_USERNAME, access_.username.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, access_.password.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // libcurl does not copy the body, so it must outlive curl_easy_perform(). Setting it also makes
  // the request a POST, even with the empty body of the 1.x query. The explicit size below means
  // that the body is not measured by its terminating zero.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  // Keeps libcurl from using signals for its time-outs, which is unsafe in a program with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, access_.connect_timeout_seconds);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, access_.timeout_seconds);
  // The peer's certificate and name are checked (libcurl's defaults, set
  // again so that no later default can loosen them).
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!access_.ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, access_.ca_file.c_str());
  reply.code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  // The buffer holds the more detailed message but may be left empty; then the general text for
  // the code serves.
  if (reply.code != CURLE_OK) reply.curl_error = error[0] ? error : curl_easy_strerror(reply.code);
  // The list must live until the transfer is over, as libcurl keeps only a pointer to it.
  curl_slist_free_all(headers);
  return reply;
}

// Failures of the transfer are sorted by curl code, answers by HTTP status. Both kinds of reason
// pass through without_secrets(), as a server might repeat a credential in its answer.
DeliveryResult InfluxTarget::judged(const Reply& reply) const {
  if (reply.code != CURLE_OK) {
    return {transient(reply.code) ? DeliveryOutcome::kTransient : DeliveryOutcome::kForGood,
            without_secrets(reply.curl_error)};
  }
  if (reply.status >= 200 && reply.status < 300) return {};
  std::string reason =
      without_secrets("HTTP " + std::to_string(reply.status) + ": " + server_reason(reply.body));
  // Server errors, a request time-out (408) and too many requests (429) can pass, so 503 is
  // transient while 400 and 404 are for good. Redirects are not followed, so a 3xx is for good as
  // well.
  bool again = reply.status >= 500 || reply.status == 408 || reply.status == 429;
  return {again ? DeliveryOutcome::kTransient : DeliveryOutcome::kForGood, reason};
}

DeliveryResult InfluxTarget::send(std::span<const Record> records, const Record& start) {
  std::string url = place_.base;
  // Names are encoded again because make_influx_target() stored them decoded; a bucket called
  // "a&b" would otherwise split the query.
  if (place_.api == Api::kV2) {
    url += "/api/v2/write?org=" + url_encoded(place_.org) +
           "&bucket=" + url_encoded(place_.bucket) + "&precision=ns";
  } else {
    url += "/write?db=" + url_encoded(place_.database) + "&precision=ns";
    if (!place_.retention_policy.empty()) url += "&rp=" + url_encoded(place_.retention_policy);
  }
  return judged(request(url, line_protocol(records, start), "text/plain; charset=utf-8"));
}

HeldOfRun InfluxTarget::held_of_run(const std::string& run_id) {
  if (place_.api == Api::kV2) {
    // Flux demands a range, and start: 0 reaches back to 1970. group() without columns merges all
    // series into one table, so that max() gives a single row for the run and not one for each
    // series.
    std::string flux = "from(bucket: " + flux_string(place_.bucket) +
                       ") |> range(start: 0) |> filter(fn: (r) => r._measurement == \"gmlog\" "
                       "and r._field == \"seq\" and r.run == " +
                       flux_string(run_id) + ") |> group() |> max()";
    Reply reply = request(place_.base + "/api/v2/query?org=" + url_encoded(place_.org), flux,
                          "application/vnd.flux");
    HeldOfRun held{judged(reply), std::nullopt};
    if (held.result.outcome != DeliveryOutcome::kDone) return held;
    // An answer without a row leaves highest_seq empty while the outcome stays kDone: the server
    // was reached and has no reading of this run.
    if (auto value = first_flux_value(reply.body)) {
      Record number = Record::parse(*value, nullptr, false);
      held.highest_seq = seq_of(number);
    }
    return held;
  }
  std::string from =
      place_.retention_policy.empty() ? "gmlog" : "\"" + place_.retention_policy + "\".\"gmlog\"";
  // The query goes in the URL and the body stays empty. The run id is quoted for InfluxQL first
  // and the whole statement is then encoded for the URL.
  std::string q = "SELECT max(seq) FROM " + from + " WHERE run = " + influxql_string(run_id);
  Reply reply =
      request(place_.base + "/query?db=" + url_encoded(place_.database) + "&q=" + url_encoded(q),
              "", "application/x-www-form-urlencoded");
  HeldOfRun held{judged(reply), std::nullopt};
  if (held.result.outcome != DeliveryOutcome::kDone) return held;
  Record answer = Record::parse(reply.body, nullptr, false);
  // One statement was sent, so its answer is the first entry of "results". A success status alone
  // proves little: a body of another shape gives null here and is reported as transient.
  const Record* result = answer.is_object() && answer.contains("results") &&
                                 answer["results"].is_array() && !answer["results"].empty()
                             ? &answer["results"][0]
                             : nullptr;
  if (!result) return {{DeliveryOutcome::kTransient, "an answer that is not InfluxDB's"}, {}};
  // InfluxDB 1.x can answer a failed statement with status 200 and put the error inside the
  // result, where judged() does not see it.
  if (result->contains("error"))  // "database not found: ..."
    return {{DeliveryOutcome::kForGood, without_secrets(server_reason(result->dump()))}, {}};
  // Without "series" no point matched, and highest_seq stays empty.
  if (result->contains("series")) {
    const Record& values = (*result)["series"][0]["values"];
    // A row is the time followed by the maximum, so [["1970-01-01T00:00:00Z", 42]] gives 42 from
    // index 1.
    if (values.is_array() && !values.empty() && values[0].size() > 1)
      held.highest_seq = seq_of(values[0][1]);
  }
  return held;
}

}  // namespace gm::gmlog
