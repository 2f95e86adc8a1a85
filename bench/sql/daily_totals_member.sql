-- Daily totals of one member over one year, in local days of Europe/Prague: what
-- GET /api/time-entries/daily-totals?from=&to=&memberId= answers (seconds per local day).
-- Within each stretch of constant UTC offset a local day is (utc ms + offset) / 86400000; the
-- stretches and offsets of the year are computed by the seed tool (bench/seed.cpp).
SELECT (start_time + CASE WHEN start_time < :span0_to_ms THEN :span0_offset_ms
                          WHEN start_time < :span1_to_ms THEN :span1_offset_ms
                          WHEN start_time < :span2_to_ms THEN :span2_offset_ms
                          ELSE :span3_offset_ms END) / 86400000 AS day,
       CAST(SUM(end_time - start_time) AS BIGINT) / 1000 AS seconds
FROM time_entries
WHERE workspace_id = :workspace_id AND user_id = :member_id
  AND start_time >= :from_ms AND start_time < :to_ms AND end_time IS NOT NULL
GROUP BY day
ORDER BY day;
