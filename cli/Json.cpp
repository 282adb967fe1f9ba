// SPDX-License-Identifier: GPL-3.0-or-later
#include "Json.h"

#include "Stream.h"

#include <Text.h>

namespace trovik::cli {

std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8CharacterLength(text, at);
        if (length == 0) {
            out += "\\ufffd";
            ++at;
            continue;
        }
        const auto byte = static_cast<unsigned char>(text[at]);
        if (length > 1)
            out.append(text, at, length);
        else if (byte == '"' || byte == '\\')
            out += std::string("\\") + text[at];
        else if (byte == '\n')
            out += "\\n";
        else if (byte == '\t')
            out += "\\t";
        else if (byte == '\r')
            out += "\\r";
        else if (byte < 0x20 || byte == 0x7F)
            out += formatted("\\u%04x", byte);
        else
            out += text[at];
        at += length;
    }
    return out + "\"";
}

std::string jsonName(const std::string& key, const std::string& name)
{
    std::string fields = jsonString(key) + ":" + jsonString(name);
    if (!isUtf8(name)) {
        std::string hex;
        for (const char c : name)
            hex += formatted("%02x", static_cast<unsigned char>(c));
        fields += "," + jsonString(key + "_hex") + ":\"" + hex + "\"";
    }
    return fields;
}

namespace {

std::string number(std::int64_t value)
{
    return value < 0 ? "null" : std::to_string(value);
}

std::string output(const char* part, const std::string& name, std::int64_t length,
                   const std::optional<Sha256Digest>& digest)
{
    std::string object = std::string("{\"part\":\"") + part + "\"," + jsonName("name", name)
                       + ",\"length\":" + number(length);
    if (digest)
        object += ",\"sha256\":\"" + hexOf(*digest) + "\"";
    return object + "}";
}

} // namespace

std::string jsonLine(const JsonRecord& record)
{
    const RunRequest& request = *record.request;
    const RunOutcome& outcome = *record.outcome;
    // Found, not there, or not known (the package could not be read to the end).
    const bool found = outcome.markerOffset >= 0;
    const bool searched = found || outcome.exit == RunExit::NotAPackage;
    std::string line = "{" + jsonName("package", request.packagePath);
    line += std::string(",\"marker\":") + (found ? "true" : searched ? "false" : "null");
    line += ",\"offset\":" + number(outcome.markerOffset);
    line += ",\"length\":" + number(outcome.packageLength);
    if (record.offsets != nullptr) {
        line += ",\"offsets\":[";
        for (std::size_t i = 0; i < record.offsets->size(); ++i)
            line += (i > 0 ? "," : "") + std::to_string((*record.offsets)[i]);
        line += "]";
    } else {
        line += std::string(",\"dry_run\":") + (request.searchOnly ? "true" : "false");
        line += ",\"outputs\":[";
        if (outcome.exit == RunExit::Success) {
            std::string outputs;
            if (request.xbiSwitch == 1)
                outputs += output("xbi", request.xbiPath, outcome.packageLength - outcome.markerOffset,
                                  outcome.xbiSha256);
            if (request.swupSwitch == 1)
                outputs += (outputs.empty() ? "" : ",")
                         + output("swup", request.swupPath, outcome.markerOffset, outcome.swupSha256);
            line += outputs;
        }
        line += "]";
    }
    line += ",\"status\":" + std::to_string(record.status);
    if (!record.errorReason.empty())
        line += ",\"error\":{" + jsonName("file", record.errorFile) + ",\"reason\":" + jsonString(record.errorReason)
              + "}";
    return line + "}\n";
}

} // namespace trovik::cli
