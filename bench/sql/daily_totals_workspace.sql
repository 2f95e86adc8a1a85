-- Daily totals of every member of the workspace over one year, in local days of Europe/Prague:
-- what GET /api/time-entries/daily-totals?from=&to= answers to an owner.
SELECT (start_time + CASE WHEN start_time < :span0_to_ms THEN :span0_offset_ms
                          WHEN start_time < :span1_to_ms THEN :span1_offset_ms
                          WHEN start_time < :span2_to_ms THEN :span2_offset_ms
                          ELSE :span3_offset_ms END) / 86400000 AS day,
       CAST(SUM(end_time - start_time) AS BIGINT) / 1000 AS seconds
FROM time_entries
WHERE workspace_id = :workspace_id
  AND start_time >= :from_ms AND start_time < :to_ms AND end_time IS NOT NULL
GROUP BY day
ORDER BY day;
