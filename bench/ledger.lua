-- wrk script for bench/ledger.sh: manual journal entries of four lines with
-- fresh client ids, dated BENCH_DATE.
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
  local fils = math.random(1, 999)
  local body = '{"id":"' .. uuid() .. '","entry_date":"' .. date .. '","description":"قيد قياس","lines":[' ..
    '{"account_id":"1110","debit":' .. string.format("%d.%03d", 1, fils) .. '},' ..
    '{"account_id":"1120","debit":2},' ..
    '{"account_id":"4100","credit":' .. string.format("%d.%03d", 2, fils) .. '},' ..
    '{"account_id":"2120","credit":1}]}'
  return wrk.format("POST", path, {
    ["Authorization"] = "Bearer " .. token,
    ["Content-Type"] = "application/json",
  }, body)
end
