-- wrk script for bench/server.sh: POST creates of customers. With KIND=new
-- every request carries a fresh client id; with KIND=repeat all share one id,
-- so every request after the first is answered from the idempotency store.
local token = os.getenv("BENCH_TOKEN")
local path = os.getenv("BENCH_PATH")
local kind = os.getenv("BENCH_KIND") or "new"
local counter = 0

local function uuid()
  counter = counter + 1
  return string.format("%08x-%04x-4%03x-8%03x-%012x", math.random(0, 0xffffffff), math.random(0, 0xffff),
    math.random(0, 0xfff), math.random(0, 0xfff), counter)
end

-- Seeds from /dev/urandom: the main state's own generator starts the same in
-- every run, which made every run's "fresh" ids repeats of the last run's.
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
  local id = kind == "repeat" and "5d0c0a1e-4b1d-4c3a-9a10-00000000beef" or uuid()
  local body = '{"id":"' .. id .. '","name":"عميل قياس","phone":"+962790000000","is_company":false}'
  return wrk.format("POST", path, {
    ["Authorization"] = "Bearer " .. token,
    ["Content-Type"] = "application/json",
  }, body)
end
