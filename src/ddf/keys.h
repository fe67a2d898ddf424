// Typed header keys. A section reader binds one key object to each variable it fills and hands
// the table to iddf::rdkey, which reads "key{value}" pairs and lets the matching key parse the
// value text. wrstr escapes a text value for the header writer ('}' is doubled).
#pragma once

#include <iosfwd>
#include <string>

class basic_val {
 public:
  explicit basic_val(const char* key);
  virtual ~basic_val();
  // Reads the value text up to the terminator t from is; true on success.
  virtual bool set(std::istream& is, char t) = 0;
  // The value as text (empty while the key is not set).
  virtual const std::string& get() = 0;

  const std::string& key() const { return skey; }
  // A raw key ends in '*': its string value keeps every character.
  bool isast() const { return !skey.empty() && skey.back() == '*'; }

 protected:
  std::string skey;
};

// Instantiated for int, double, std::string, DT::date and DT::time.
template <class T>
class val : public basic_val {
 public:
  // status: -1 not set, 1 the last set succeeded, -2 the last set failed.
  val(T& var, const char* key, int status);
  ~val() override;
  bool set(std::istream& is, char t) override;
  const std::string& get() override;

  int Status() const { return status; }

 private:
  int status;
  T& var;
  std::string text;
};

// Calls key.set(is, '}'); the caller looks at the stream state.
std::istream& operator>>(std::istream& is, basic_val& key);

// A text value to be written into a header.
class wrstr {
 public:
  explicit wrstr(const std::string& s) : str(s) {}
  const std::string& str;
};

// Writes the text with every '}' doubled.
std::ostream& operator<<(std::ostream& os, const wrstr& w);
