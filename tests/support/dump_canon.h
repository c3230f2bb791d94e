// meridan-sim's snapshot reduced to what a migration decides, so that two runs of the same
// source (one interrupted and continued, one with several workers) can be compared: each record
// without its ID, its task number and a user's random password, every reference to another
// object replaced by that object's name, per library as a sorted list; attachments by their
// item; the items grouped by the task number they share.
#pragma once

#include <algorithm>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

namespace tickora::test {

struct DumpCanon {
  std::map<std::string, std::multiset<std::string>> Libraries;
  // "<item>|<name>|<sha256>".
  std::multiset<std::string> Attachments;
  // Per task number, the sorted items that carry it.
  std::multiset<std::string> TicketGroups;
  // Objects still locked.
  std::vector<std::string> Locked;
};

inline bool IsReference(const std::string& key) {
  const auto endsWith = [&](const char* tail) {
    const std::string t(tail);
    return key.size() >= t.size() && key.compare(key.size() - t.size(), t.size(), t) == 0;
  };
  return endsWith("Ref") || endsWith("Refs") || key == "ReadUsers";
}

inline std::string NameOf(const nlohmann::json& record) {
  for (const char* field : {"Name", "Username", "Subject"}) {
    const auto it = record.find(field);
    if (it != record.end() && it->is_string()) return it->get<std::string>();
  }
  return "?";
}

inline int64_t AsId(const nlohmann::json& value) {
  if (value.is_number_integer()) return value.get<int64_t>();
  if (value.is_string() && !value.get<std::string>().empty())
    return std::stoll(value.get<std::string>());
  return 0;
}

// The record with IDs, numbers and passwords dropped and references named.
inline nlohmann::json Canonical(const nlohmann::json& value, const std::map<int64_t, std::string>& names,
                                bool reference = false) {
  using nlohmann::json;
  if (reference) {
    if (value.is_array()) {
      json out = json::array();
      for (const auto& v : value)
        out.push_back(Canonical(v, names, true));
      return out;
    }
    const int64_t id = AsId(value);
    if (id == 0) return "-";
    const auto it = names.find(id);
    return it == names.end() ? "?" + std::to_string(id) : it->second;
  }
  if (value.is_object()) {
    json out = json::object();
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (it.key() == "ID" || it.key() == "Number" || it.key() == "Password") continue;
      out[it.key()] = Canonical(it.value(), names, IsReference(it.key()));
    }
    return out;
  }
  if (value.is_array()) {
    json out = json::array();
    for (const auto& v : value)
      out.push_back(Canonical(v, names));
    return out;
  }
  return value;
}

// Every object's ID to its library and name, for the references.
inline std::map<int64_t, std::string> ObjectNames(const nlohmann::json& dump) {
  std::map<int64_t, std::string> names;
  for (const auto& [library, objects] : dump["libraries"].items())
    for (const auto& object : objects)
      names[object["id"].get<int64_t>()] = library + ":" + NameOf(object["record"]);
  return names;
}

// Per task number: its items and their attachments ("|<name>|<sha256>"), canonical.
inline std::map<std::string, std::multiset<std::string>> ByTaskNumber(const nlohmann::json& dump) {
  const std::map<int64_t, std::string> names = ObjectNames(dump);
  std::map<int64_t, std::string> numberOfItem;
  std::map<std::string, std::multiset<std::string>> groups;
  if (!dump["libraries"].contains("Items")) return groups;
  for (const auto& object : dump["libraries"]["Items"]) {
    const std::string number = object["record"].value("Number", "");
    numberOfItem[object["id"].get<int64_t>()] = number;
    groups[number].insert(Canonical(object["record"], names).dump());
  }
  for (const auto& a : dump["attachments"])
    groups[numberOfItem[a["item"].get<int64_t>()]].insert(
        "|" + a["name"].get<std::string>() + "|" + a["sha256"].get<std::string>());
  return groups;
}

inline DumpCanon CanonicalDump(const nlohmann::json& dump) {
  DumpCanon canon;
  const std::map<int64_t, std::string> names = ObjectNames(dump);
  std::map<int64_t, std::string> items;
  std::map<std::string, std::multiset<std::string>> byNumber;
  for (const auto& [library, objects] : dump["libraries"].items()) {
    for (const auto& object : objects) {
      const std::string text = Canonical(object["record"], names).dump();
      canon.Libraries[library].insert(text);
      if (object["lockedBy"].get<int64_t>() != 0) canon.Locked.push_back(library + " " + text);
      if (library == "Items") {
        items[object["id"].get<int64_t>()] = text;
        const auto number = object["record"].find("Number");
        byNumber[number == object["record"].end() ? "" : number->get<std::string>()].insert(text);
      }
    }
  }
  for (const auto& a : dump["attachments"]) {
    const auto it = items.find(a["item"].get<int64_t>());
    canon.Attachments.insert((it == items.end() ? "?" : it->second) + "|" +
                             a["name"].get<std::string>() + "|" + a["sha256"].get<std::string>());
  }
  for (const auto& [number, group] : byNumber) {
    std::string joined;
    for (const auto& item : group)
      joined += item + "\n";
    canon.TicketGroups.insert(joined);
  }
  return canon;
}

// What b holds that a does not ("extra") and the other way round ("missing"), one line each.
inline std::vector<std::string> Differences(const std::multiset<std::string>& a,
                                            const std::multiset<std::string>& b,
                                            const std::string& what) {
  std::vector<std::string> lines;
  std::multiset<std::string> missing, extra;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(),
                      std::inserter(missing, missing.end()));
  std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::inserter(extra, extra.end()));
  for (const auto& m : missing)
    lines.push_back(what + " missing: " + m.substr(0, 300));
  for (const auto& e : extra)
    lines.push_back(what + " extra: " + e.substr(0, 300));
  return lines;
}

// Every difference between two snapshots' canonical forms (the locks aside).
inline std::vector<std::string> DumpDifferences(const DumpCanon& expected, const DumpCanon& actual) {
  std::vector<std::string> lines;
  std::set<std::string> libraries;
  for (const auto& [name, records] : expected.Libraries)
    libraries.insert(name);
  for (const auto& [name, records] : actual.Libraries)
    libraries.insert(name);
  static const std::multiset<std::string> none;
  for (const std::string& library : libraries) {
    const auto e = expected.Libraries.find(library);
    const auto a = actual.Libraries.find(library);
    for (auto& line : Differences(e == expected.Libraries.end() ? none : e->second,
                                  a == actual.Libraries.end() ? none : a->second, library))
      lines.push_back(std::move(line));
  }
  for (auto& line : Differences(expected.Attachments, actual.Attachments, "attachment"))
    lines.push_back(std::move(line));
  for (auto& line : Differences(expected.TicketGroups, actual.TicketGroups, "task number group"))
    lines.push_back(std::move(line));
  return lines;
}

}  // namespace tickora::test
