-- wrk script for bench/ledger.sh: manual journal entries of four lines with
-- fresh client ids, dated BENCH_DATE. Every amount varies, as in real books
-- (identical amounts would leave a day's lines in an index by insertion order,
-- which flatters the reads that follow that index).
local token = os.getenv("BENCH_TOKEN")
local path = os.getenv("BENCH_PATH")
local date = os.getenv("BENCH_DATE")
local counter = 0

local function uuid()
  return string.format("%08x-%04x-4%03x-8%03x-%012x", math.random(0, 0xffffffff), math.random(0, 0xffff),
    math.random(0, 0xfff), math.random(0, 0xfff), counter)
end

-- Seeds from /dev/urandom: the main state's generator starts alike in every
-- wrk run, so a later run's "fresh" ids would replay the first run's entries.
local function urandom_seed()
  local f = io.open("/dev/urandom", "rb")
  local b = f:read(4)
  f:close()
  return b:byte(1) * 16777216 + b:byte(2) * 65536 + b:byte(3) * 256 + b:byte(4)
end

function setup(thread)
  thread:set("seed", urandom_seed())
end

function init(args)
  math.randomseed(seed or os.time())
end

request = function()
  counter = counter + 1
  local cash, bank, vat = 1000 + math.random(1, 999), 2000 + math.random(1, 999), 1000 + math.random(1, 999)
  local function dinars(fils) return string.format("%d.%03d", math.floor(fils / 1000), fils % 1000) end
  local body = '{"id":"' .. uuid() .. '","entry_date":"' .. date .. '","description":"قيد قياس","lines":[' ..
    '{"account_id":"1110","debit":' .. dinars(cash) .. '},' ..
    '{"account_id":"1120","debit":' .. dinars(bank) .. '},' ..
    '{"account_id":"4100","credit":' .. dinars(cash + bank - vat) .. '},' ..
    '{"account_id":"2120","credit":' .. dinars(vat) .. '}]}'
  return wrk.format("POST", path, {
    ["Authorization"] = "Bearer " .. token,
    ["Content-Type"] = "application/json",
  }, body)
end
