/*
 * Holds one batch of SQL that extends invitations and creates the page, service, appointment and
 * share link tables. Nothing runs here; the batch is a plain constant for code that executes
 * several statements from one string. It expects the tables invitations and companies to exist,
 * and it is not repeatable, since no statement has an IF NOT EXISTS guard.
 */
#pragma once
// Tables of what a company shows without sign-in: its public page with the
// bookable services and the appointment requests it receives, and the share
// links of its documents; and the lifetime of invitations.

namespace kestrim::server {

// SQLite cannot add a UNIQUE column to an existing table, so the id of invitations gets its own
// index; rows left with a NULL id do not collide there. NOCASE makes the slugs "Shop" and "shop"
// duplicates. With foreign keys enforced, a service that has appointments cannot be deleted on its
// own. Dates and times sort as text: "9:00" would come after "10:00".
inline constexpr const char* kSharingSchema = R"SQL(
ALTER TABLE invitations ADD COLUMN id TEXT;
ALTER TABLE invitations ADD COLUMN expires_at INTEGER;
ALTER TABLE invitations ADD COLUMN invited_by TEXT;
CREATE UNIQUE INDEX invitations_id ON invitations(id);
CREATE INDEX invitations_company ON invitations(company_id, created_at);
CREATE TABLE company_pages (
  company_id TEXT PRIMARY KEY REFERENCES companies(id) ON DELETE CASCADE,
  slug TEXT NOT NULL UNIQUE COLLATE NOCASE,
  enabled INTEGER NOT NULL DEFAULT 1,
  profile TEXT NOT NULL DEFAULT '{}',
  updated_at TEXT NOT NULL
);
CREATE TABLE company_services (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  name_ar TEXT NOT NULL,
  duration_minutes INTEGER NOT NULL,
  price_fils INTEGER,
  color TEXT NOT NULL DEFAULT '',
  active INTEGER NOT NULL DEFAULT 1
);
CREATE INDEX company_services_company ON company_services(company_id, position);
CREATE TABLE appointments (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  service_id TEXT NOT NULL REFERENCES company_services(id),
  customer_name TEXT NOT NULL,
  customer_phone TEXT NOT NULL,
  customer_email TEXT NOT NULL DEFAULT '',
  appointment_date TEXT NOT NULL,
  start_time TEXT NOT NULL,
  end_time TEXT NOT NULL,
  notes TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL DEFAULT 'requested',
  created_at TEXT NOT NULL
);
CREATE INDEX appointments_day ON appointments(company_id, appointment_date, start_time);
CREATE TABLE share_links (
  id TEXT PRIMARY KEY,
  token_hash TEXT NOT NULL UNIQUE,
  company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  document_kind TEXT NOT NULL,
  document_id TEXT NOT NULL,
  created_by TEXT,
  created_at TEXT NOT NULL,
  expires_at INTEGER,
  revoked_at INTEGER
);
CREATE INDEX share_links_document ON share_links(company_id, document_id);
)SQL";

}  // namespace kestrim::server
